// What the processor and the system let the vector code run: the library is
// built for the plain architecture, and its vector functions (compiled for
// their instructions through target attributes) run only once these say yes.
// On another processor or compiler every answer is no.
#ifndef VELTORIX_DICTIONARY_X86_FEATURES_H
#define VELTORIX_DICTIONARY_X86_FEATURES_H

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELTORIX_X86 1
#else
#define VELTORIX_X86 0
#endif

// A 32-bit Windows caller's stack may be aligned to 4 bytes only: a vector
// function called from plain code realigns its own.
#if VELTORIX_X86 && defined(__i386__)
#define VELTORIX_VECTOR_ENTRY(features) __attribute__((target(features), force_align_arg_pointer))
#elif VELTORIX_X86
#define VELTORIX_VECTOR_ENTRY(features) __attribute__((target(features)))
#endif

namespace veltorix {

bool processor_has_sse2();
// AVX2, and a system that saves the 256-bit registers across thread switches.
bool processor_has_avx2();

}  // namespace veltorix

#endif
