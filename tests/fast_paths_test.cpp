// The fast paths against their definitions: SHA-1 with the processor's SHA
// extensions against the portable compression, XXH3's AVX2 accumulation
// against the portable one, and the conversion's many-bytes-at-a-time steps
// (SSE2, AVX2) against the translation table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/iso8859.h"
#include "dictionary/sha1.h"
#include "dictionary/sha1_compress.h"
#include "dictionary/xxh3_accumulate.h"

namespace veltorix {
namespace {

using sha1_detail::compress_portable;
using sha1_detail::compress_with_extensions;

std::vector<unsigned char> random_bytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(generator());
    return bytes;
}

// The portable compression on the FIPS 180-1 one-block sample, so that it is
// checked even on a processor whose Sha1 uses the extensions.
TEST(Sha1Compression, PortableFormGivesTheSampleDigest)
{
    unsigned char block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;   // the message length in bits
    std::uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    compress_portable(state, block, 1);
    const std::uint32_t expected[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C,
                                       0x9CD0D89D};
    EXPECT_EQ(std::memcmp(state, expected, sizeof state), 0);
}

TEST(Sha1Compression, ExtensionsAgreeWithThePortableForm)
{
    sha1_detail::Compress extensions = compress_with_extensions();
    if (extensions == nullptr)
        GTEST_SKIP() << "this processor has no SHA extensions";
    EXPECT_EQ(sha1_detail::compress(), extensions) << "Sha1 does not use the extensions";

    for (std::size_t blocks : {1u, 2u, 3u, 7u, 64u, 129u}) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            std::vector<unsigned char> data = random_bytes(64 * blocks, seed * 7919 + blocks);
            std::vector<unsigned char> start = random_bytes(20, seed);
            std::uint32_t portable[5], fast[5];
            std::memcpy(portable, start.data(), sizeof portable);
            std::memcpy(fast, start.data(), sizeof fast);
            compress_portable(portable, data.data(), blocks);
            extensions(fast, data.data(), blocks);
            ASSERT_EQ(std::memcmp(portable, fast, sizeof fast), 0)
                << blocks << " blocks, seed " << seed;
        }
    }
    // Unaligned input.
    std::vector<unsigned char> data = random_bytes(64 * 5 + 3, 99);
    std::uint32_t portable[5] = {1, 2, 3, 4, 5}, fast[5] = {1, 2, 3, 4, 5};
    compress_portable(portable, data.data() + 3, 5);
    extensions(fast, data.data() + 3, 5);
    EXPECT_EQ(std::memcmp(portable, fast, sizeof fast), 0);
}

// Whole digests through Sha1 for every length up to a few blocks, fed in
// pieces of varying size, against the portable form alone.
TEST(Sha1Compression, DigestsOfEveryShortLengthMatchThePortableForm)
{
    std::vector<unsigned char> data = random_bytes(400, 5);
    for (std::size_t n = 0; n <= data.size(); ++n) {
        Sha1 sha;
        sha.start();
        for (std::size_t at = 0, piece = 1; at < n; at += piece, piece = piece % 67 + 1)
            sha.update(data.data() + at, piece < n - at ? piece : n - at);
        unsigned char digest[Sha1::kDigestSize];
        sha.finish(digest);

        // The same message padded by hand and compressed portably.
        std::vector<unsigned char> padded(data.begin(), data.begin() + static_cast<long>(n));
        padded.push_back(0x80);
        while (padded.size() % 64 != 56)
            padded.push_back(0);
        std::uint64_t bits = std::uint64_t{n} * 8;
        for (int i = 7; i >= 0; --i)
            padded.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        std::uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        compress_portable(state, padded.data(), padded.size() / 64);
        unsigned char expected[Sha1::kDigestSize];
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                expected[4 * i + j] = static_cast<unsigned char>(state[i] >> (24 - 8 * j));
        ASSERT_EQ(std::memcmp(digest, expected, sizeof digest), 0) << "length " << n;
    }
}

// The portable accumulation meets the reference values through Xxh3 only
// where the processor lacks AVX2: here it is held to the AVX2 form, from
// random accumulators, for runs of stripes of every count a block takes and
// unaligned input.
TEST(Xxh3Accumulation, Avx2AgreesWithThePortableForm)
{
    xxh3_detail::Accumulate avx2 = xxh3_detail::accumulate_avx2();
    if (avx2 == nullptr)
        GTEST_SKIP() << "this processor or system has no AVX2";
    EXPECT_EQ(xxh3_detail::accumulate(), avx2) << "Xxh3 does not use AVX2";

    const std::vector<unsigned char> secret = random_bytes(64 + 8 * 16, 3);
    for (std::size_t stripes = 1; stripes <= 16; ++stripes) {
        for (std::size_t offset : {std::size_t{0}, std::size_t{5}}) {
            std::vector<unsigned char> data = random_bytes(64 * stripes + offset, 31 * stripes);
            std::vector<unsigned char> start = random_bytes(64, 17 * stripes + offset);
            std::uint64_t portable[8], fast[8];
            std::memcpy(portable, start.data(), sizeof portable);
            std::memcpy(fast, start.data(), sizeof fast);
            xxh3_detail::accumulate_portable(portable, data.data() + offset, stripes,
                                             secret.data());
            avx2(fast, data.data() + offset, stripes, secret.data());
            ASSERT_EQ(std::memcmp(portable, fast, sizeof fast), 0)
                << stripes << " stripes, offset " << offset;
        }
    }
}

// The conversion as the table defines it, one byte at a time, in order.
void convert_by_table(const unsigned char* in, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = kEditableBytes[in[i]];
    out[n] = '\0';
}

// Every byte value at every position of a group of 16 and in the tail.
std::vector<unsigned char> every_byte_everywhere(std::size_t size, std::size_t rotation)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 97 + rotation) & 0xFF);
    return bytes;
}

// Each of the conversion's steps, chosen here as the export chooses the
// widest one; a step the processor or the system lacks is skipped.
class Iso8859FastPath : public testing::TestWithParam<Iso8859Step> {
protected:
    void SetUp() override
    {
        if (!iso8859_step_available(GetParam()))
            GTEST_SKIP() << "this processor or system lacks the step";
    }
    Result convert(const void* source, std::size_t n, void* destination) const
    {
        return iso8859_to_editable_by(GetParam(), static_cast<const char*>(source),
                                      static_cast<std::uint32_t>(n),
                                      static_cast<char*>(destination));
    }
};

TEST_P(Iso8859FastPath, AgreesWithTheTableForEveryByteLengthAndAlignment)
{
    constexpr std::size_t kGuard = 64;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 200; ++n)
        lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 1000u, 4095u, 4096u, 32767u})
        lengths.push_back(n);

    for (std::size_t n : lengths) {
        std::size_t offsets = n > 1000 ? 4 : 17;   // the long ones at fewer alignments
        for (std::size_t from = 0; from < offsets; ++from) {
            for (std::size_t to = 0; to < offsets; to += 3) {
                std::vector<unsigned char> source(n + 2 * kGuard);
                std::vector<unsigned char> bytes = every_byte_everywhere(n, from + to);
                std::memcpy(source.data() + from, bytes.data(), n);
                std::vector<unsigned char> got(n + 2 * kGuard, 0xA5);
                std::vector<unsigned char> want(n + 2 * kGuard, 0xA5);
                ASSERT_EQ(convert(source.data() + from, n, got.data() + to), kOk);
                convert_by_table(source.data() + from, n, want.data() + to);
                ASSERT_EQ(got, want) << "length " << n << ", source offset " << from
                                     << ", destination offset " << to;
            }
        }
    }
}

TEST_P(Iso8859FastPath, EachByteValueRepeatedConvertsByTheTable)
{
    // Every byte value alone, and 4,096 copies of it (the fast path's groups).
    for (int value = 0; value < 256; ++value) {
        std::string source(4096, static_cast<char>(value));
        std::string out(4097, 'x');
        ASSERT_EQ(convert(source.data(), 4096, out.data()), kOk);
        for (std::size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(static_cast<unsigned char>(out[i]), kEditableBytes[value])
                << "byte " << value << " at " << i;
        EXPECT_EQ(out[4096], '\0');
    }
}

// In place, and with the buffers overlapping either way: the result is the
// one byte at a time conversion's, in order.
TEST_P(Iso8859FastPath, OverlappingBuffersGiveTheInOrderResult)
{
    for (std::size_t n : {1u, 15u, 16u, 17u, 64u, 100u, 1000u}) {
        for (long shift : {0L, 1L, 5L, 16L, 17L, 63L, -1L, -16L, -33L}) {
            std::vector<unsigned char> got = every_byte_everywhere(n + 200, n);
            std::vector<unsigned char> want = got;
            const std::size_t base = 100;
            auto* in = got.data() + base;
            ASSERT_EQ(convert(in, n, in + shift), kOk);
            unsigned char* w_in = want.data() + base;
            unsigned char* w_out = w_in + shift;
            for (std::size_t i = 0; i < n; ++i)
                w_out[i] = kEditableBytes[w_in[i]];
            w_out[n] = '\0';
            ASSERT_EQ(got, want) << "length " << n << ", destination at source " << shift;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, Iso8859FastPath,
                         testing::Values(Iso8859Step::kBytes, Iso8859Step::kSse2,
                                         Iso8859Step::kAvx2),
                         [](const testing::TestParamInfo<Iso8859Step>& info) {
                             switch (info.param) {
                             case Iso8859Step::kSse2: return std::string("Sse2");
                             case Iso8859Step::kAvx2: return std::string("Avx2");
                             default: return std::string("Bytes");
                             }
                         });

// The export takes the widest step there is.
TEST(Iso8859Steps, WidestIsAvailableAndAvx2WhereThereIsAvx2)
{
    Iso8859Step widest = iso8859_widest_step();
    EXPECT_TRUE(iso8859_step_available(widest));
    if (iso8859_step_available(Iso8859Step::kAvx2))
        EXPECT_EQ(widest, Iso8859Step::kAvx2);
    else if (iso8859_step_available(Iso8859Step::kSse2))
        EXPECT_EQ(widest, Iso8859Step::kSse2);
    EXPECT_TRUE(iso8859_step_available(Iso8859Step::kBytes));
}

}  // namespace
}  // namespace veltorix
