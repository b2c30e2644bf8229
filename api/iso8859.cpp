#include "api/iso8859.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dictionary/x86_features.h"

// The vector steps exist on x86 processors (32 and 64 bits), in functions of
// their own compiled for SSE2 or AVX2 whatever the rest of the build targets:
// they run only once the processor and the system have said they can.
#if VELTORIX_X86
#include <immintrin.h>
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

using Convert = void (*)(const unsigned char* in, std::size_t n, unsigned char* out);

// One byte at a time, through the table.
void convert_bytes(const unsigned char* in, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = kTable.bytes[in[i]];
}

#if VELTORIX_X86

#define VELTORIX_SSE2_FUNCTION VELTORIX_VECTOR_ENTRY("sse2")
#define VELTORIX_AVX2_FUNCTION VELTORIX_VECTOR_ENTRY("avx2")
#define VELTORIX_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline
#define VELTORIX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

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

// The same on 32 bytes.
VELTORIX_AVX2_INLINE __m256i convert32(__m256i b)
{
    const __m256i first = _mm256_set1_epi8(static_cast<char>(kShape.first));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(kShape.last - kShape.first));
    __m256i offset = _mm256_sub_epi8(b, first);
    __m256i in_run = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset);
    if constexpr (kShape.shift == 1) {
        return _mm256_sub_epi8(b, in_run);
    } else {
        const __m256i shift = _mm256_set1_epi8(static_cast<char>(kShape.shift));
        return _mm256_add_epi8(b, _mm256_and_si256(in_run, shift));
    }
}

// Each group of bytes below is loaded before it is stored, so `in` may
// equal `out`; the bytes short of a whole group go one at a time.
VELTORIX_SSE2_INLINE std::size_t convert_groups16(const unsigned char* in, std::size_t n,
                                                  unsigned char* out, std::size_t i)
{
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), convert16(a));
    }
    return i;
}

VELTORIX_SSE2_FUNCTION void convert_sse2(const unsigned char* in, std::size_t n,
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
    i = convert_groups16(in, n, out, i);
    convert_bytes(in + i, n - i, out + i);
}

VELTORIX_AVX2_FUNCTION void convert_avx2(const unsigned char* in, std::size_t n,
                                         unsigned char* out)
{
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 64));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), convert32(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), convert32(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 64), convert32(c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 96), convert32(d));
    }
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), convert32(a));
    }
    i = convert_groups16(in, n, out, i);
    convert_bytes(in + i, n - i, out + i);
}

#endif  // VELTORIX_X86

Convert converter(Iso8859Step step)
{
#if VELTORIX_X86
    if (step == Iso8859Step::kAvx2)
        return convert_avx2;
    if (step == Iso8859Step::kSse2)
        return convert_sse2;
#else
    (void)step;
#endif
    return convert_bytes;
}

void choose_and_convert(const unsigned char* in, std::size_t n, unsigned char* out);

// The step of every call, once chosen. Threads that race to choose it all
// find the same one, so a plain atomic serves (no guarded local static).
constinit std::atomic<Convert> chosen{choose_and_convert};

void choose_and_convert(const unsigned char* in, std::size_t n, unsigned char* out)
{
    Convert convert = converter(iso8859_widest_step());
    chosen.store(convert, std::memory_order_relaxed);
    convert(in, n, out);
}

Result convert_with(Convert convert, const char* source, std::uint32_t length,
                    char* destination)
{
    auto n = static_cast<std::uint16_t>(length);
    if (n == 0)
        return kNoRecord;
    if (source == nullptr || n >= kLengthLimit || destination == nullptr)
        return kBadArgument;
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = reinterpret_cast<unsigned char*>(destination);
    // A destination that starts inside the source, after its start, would
    // see bytes already converted come back as source: only the one byte
    // at a time conversion gives the same result then.
    auto from = reinterpret_cast<std::uintptr_t>(in);
    auto to = reinterpret_cast<std::uintptr_t>(out);
    if (to > from && to < from + n)
        convert = convert_bytes;
    convert(in, n, out);
    out[n] = '\0';
    return kOk;
}

}  // namespace

const unsigned char (&kEditableBytes)[256] = kTable.bytes;

bool iso8859_step_available(Iso8859Step step)
{
    switch (step) {
    case Iso8859Step::kBytes:
        return true;
#if VELTORIX_X86
    case Iso8859Step::kSse2:
        return processor_has_sse2();
    case Iso8859Step::kAvx2:
        return processor_has_avx2();
#endif
    default:
        return false;
    }
}

Iso8859Step iso8859_widest_step()
{
    for (Iso8859Step step : {Iso8859Step::kAvx2, Iso8859Step::kSse2})
        if (iso8859_step_available(step))
            return step;
    return Iso8859Step::kBytes;
}

Result iso8859_to_editable(const char* source, std::uint32_t length, char* destination)
{
    return convert_with(chosen.load(std::memory_order_relaxed), source, length, destination);
}

Result iso8859_to_editable_by(Iso8859Step step, const char* source, std::uint32_t length,
                              char* destination)
{
    return convert_with(converter(step), source, length, destination);
}

}  // namespace veltorix
