/*
 * Answers from CPUID, and for AVX2 from XCR0 as well, whether SSE2 and AVX2 code can run here;
 * builds that are not for x86 get a plain no.
 */
#include "dictionary/x86_features.h"

#if VELTORIX_X86
#include <cpuid.h>
#endif

namespace veltorix {

#if VELTORIX_X86

bool processor_has_sse2()
{
#if defined(__x86_64__)
    return true;   // part of the architecture
#else
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
#endif
}

bool processor_has_avx2()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    // XGETBV is an invalid instruction unless OSXSAVE is set, so this test has to come before the
    // read of XCR0.
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
        return false;
    unsigned xcr0_low, xcr0_high;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0"   // xgetbv, without asking for -mxsave
                     : "=a"(xcr0_low), "=d"(xcr0_high)
                     : "c"(0));
    if ((xcr0_low & 0x6) != 0x6)   // XCR0: the SSE and AVX states
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
}

#else

bool processor_has_sse2() { return false; }
bool processor_has_avx2() { return false; }

#endif

}  // namespace veltorix
