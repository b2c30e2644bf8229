#include "api/iso8859.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Sixteen bytes at a time with SSE2, which every x86-64 processor has; a
// 32-bit x86 build asks the processor first. Elsewhere one byte at a time.
#if defined(__SSE2__)
#define VELTORIX_ISO8859_VECTOR 1
#define VELTORIX_ISO8859_ASK_PROCESSOR 0
#include <emmintrin.h>
#elif defined(__i386__) && defined(__GNUC__)
#define VELTORIX_ISO8859_VECTOR 1
#define VELTORIX_ISO8859_ASK_PROCESSOR 1
#include <cpuid.h>
#include <emmintrin.h>
#else
#define VELTORIX_ISO8859_VECTOR 0
#endif

namespace veltorix {

namespace {

constexpr std::uint16_t kLengthLimit = 32768;

struct EditableTable {
    unsigned char bytes[256];
    constexpr EditableTable() : bytes()
    {
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<unsigned char>(i);
        bytes[0xD9] = 0xDA;
        bytes[0xDA] = 0xDB;
        bytes[0xDB] = 0xDC;
    }
};

constexpr EditableTable kTable;

// The fast conversion below relies on the table's shape, which is derived
// here from the table itself and checked when compiling: every byte maps to
// itself but for one run of consecutive bytes, [first, last], each of which
// maps to itself plus `shift`.
struct Shape {
    int first;
    int last;
    int shift;
    bool holds;
};

constexpr Shape shape_of(const unsigned char (&bytes)[256])
{
    int first = -1, last = -1;
    for (int i = 0; i < 256; ++i) {
        if (bytes[i] != i) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return Shape{0, 0, 0, true};
    int shift = bytes[first] - first;
    for (int i = 0; i < 256; ++i) {
        int expected = i >= first && i <= last ? (i + shift) & 0xFF : i;
        if (bytes[i] != expected)
            return Shape{first, last, shift, false};
    }
    return Shape{first, last, shift, true};
}

constexpr Shape kShape = shape_of(kTable.bytes);
static_assert(kShape.holds, "the vector conversion handles one shifted run of bytes only");

// One byte at a time, through the table.
void convert_bytes(const unsigned char* in, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = kTable.bytes[in[i]];
}

#if VELTORIX_ISO8859_VECTOR

#if !VELTORIX_ISO8859_ASK_PROCESSOR
#define VELTORIX_SSE2_FUNCTION
#define VELTORIX_SSE2_INLINE inline
#else
// A 32-bit build for processors that may lack SSE2: only these functions
// use it, after the processor has been asked; a 32-bit Windows caller's
// stack may be aligned to 4 bytes only, hence the realignment.
#define VELTORIX_SSE2_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#define VELTORIX_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline
#endif

// Sixteen bytes: those of the run get the shift, the others stay.
VELTORIX_SSE2_INLINE __m128i convert16(__m128i b)
{
    const __m128i first = _mm_set1_epi8(static_cast<char>(kShape.first));
    const __m128i span = _mm_set1_epi8(static_cast<char>(kShape.last - kShape.first));
    __m128i offset = _mm_sub_epi8(b, first);                                 // wraps
    __m128i in_run = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);     // offset <= span
    if constexpr (kShape.shift == 1) {
        return _mm_sub_epi8(b, in_run);   // in_run is -1 in the run
    } else {
        const __m128i shift = _mm_set1_epi8(static_cast<char>(kShape.shift));
        return _mm_add_epi8(b, _mm_and_si128(in_run, shift));
    }
}

// Whole groups of 16 bytes; returns how many bytes were converted. Each
// group is loaded before it is stored, so `in` may equal `out`.
VELTORIX_SSE2_FUNCTION std::size_t convert_vectors(const unsigned char* in, std::size_t n,
                                                   unsigned char* out)
{
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), convert16(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), convert16(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 32), convert16(c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 48), convert16(d));
    }
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), convert16(a));
    }
    return i;
}

bool vectors_available()
{
#if !VELTORIX_ISO8859_ASK_PROCESSOR
    return true;
#else
    // 0 not asked yet, 1 no, 2 yes. Threads that race here all find the
    // same answer, so a plain atomic serves (no guarded local static).
    static constinit std::atomic<unsigned char> answer{0};
    unsigned char a = answer.load(std::memory_order_relaxed);
    if (a == 0) {
        unsigned eax, ebx, ecx, edx;
        a = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0 ? 2 : 1;
        answer.store(a, std::memory_order_relaxed);
    }
    return a == 2;
#endif
}

#endif

}  // namespace

const unsigned char (&kEditableBytes)[256] = kTable.bytes;

Result iso8859_to_editable(const char* source, std::uint32_t length, char* destination)
{
    auto n = static_cast<std::uint16_t>(length);
    if (n == 0)
        return kNoRecord;
    if (source == nullptr || n >= kLengthLimit || destination == nullptr)
        return kBadArgument;
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = reinterpret_cast<unsigned char*>(destination);
    std::size_t done = 0;
#if VELTORIX_ISO8859_VECTOR
    // A destination that starts inside the source, after its start, would
    // see bytes already converted come back as source: only the one byte
    // at a time conversion gives the same result then.
    auto from = reinterpret_cast<std::uintptr_t>(in);
    auto to = reinterpret_cast<std::uintptr_t>(out);
    bool overlaps_ahead = to > from && to < from + n;
    if (!overlaps_ahead && vectors_available())
        done = convert_vectors(in, n, out);
#endif
    convert_bytes(in + done, n - done, out + done);
    out[n] = '\0';
    return kOk;
}

}  // namespace veltorix
