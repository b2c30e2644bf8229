// The conversion of ISO 8859-1 text into editable text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/iso8859.h"

namespace veltorix {
namespace {

constexpr char kGuard = '\x5A';

unsigned char editable(unsigned byte)
{
    switch (byte) {
    case 0xD9: return 0xDA;
    case 0xDA: return 0xDB;
    case 0xDB: return 0xDC;
    default: return static_cast<unsigned char>(byte);
    }
}

TEST(Iso8859, EveryByteByTheTable)
{
    char source[256];
    for (unsigned i = 0; i < 256; ++i)
        source[i] = static_cast<char>(i);
    std::vector<char> destination(258, kGuard);
    ASSERT_EQ(iso8859_to_editable(source, 256, destination.data()), kOk);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(destination[i]), editable(i)) << std::hex << i;
        EXPECT_EQ(kEditableBytes[i], editable(i)) << std::hex << i;
    }
    EXPECT_EQ(destination[256], '\0');
    EXPECT_EQ(destination[257], kGuard);
}

struct Refused {
    std::uint32_t length;
    Result result;
};

TEST(Iso8859, RefusedLengthsWriteNothing)
{
    std::vector<char> source(70000, 'a');
    for (Refused c : {Refused{0, kNoRecord}, Refused{0x10000, kNoRecord},
                      Refused{32768, kBadArgument}, Refused{65535, kBadArgument},
                      Refused{0x18000, kBadArgument}}) {
        std::vector<char> destination(70000, kGuard);
        EXPECT_EQ(iso8859_to_editable(source.data(), c.length, destination.data()), c.result)
            << c.length;
        EXPECT_EQ(std::count(destination.begin(), destination.end(), kGuard), 70000)
            << c.length;
    }
    // A zero length comes first: null pointers are not looked at.
    EXPECT_EQ(iso8859_to_editable(nullptr, 0, nullptr), kNoRecord);
    EXPECT_EQ(iso8859_to_editable(nullptr, 0x10000, nullptr), kNoRecord);
}

TEST(Iso8859, NullPointerWithALength)
{
    char buffer[4] = {kGuard, kGuard, kGuard, kGuard};
    EXPECT_EQ(iso8859_to_editable(nullptr, 1, buffer), kBadArgument);
    EXPECT_EQ(buffer[0], kGuard);
    EXPECT_EQ(iso8859_to_editable("a", 1, nullptr), kBadArgument);
    EXPECT_EQ(iso8859_to_editable(nullptr, 1, nullptr), kBadArgument);
}

TEST(Iso8859, LongestLength)
{
    std::string source(32767, '\xD9');
    source.back() = 'e';
    std::vector<char> destination(32769, kGuard);
    ASSERT_EQ(iso8859_to_editable(source.data(), 32767, destination.data()), kOk);
    EXPECT_EQ(std::count(destination.begin(), destination.begin() + 32766, '\xDA'), 32766);
    EXPECT_EQ(destination[32766], 'e');
    EXPECT_EQ(destination[32767], '\0');
    EXPECT_EQ(destination[32768], kGuard);
}

TEST(Iso8859, OnlyTheLow16BitsOfTheLengthCount)
{
    char destination[8];
    std::memset(destination, kGuard, sizeof destination);
    ASSERT_EQ(iso8859_to_editable("Paris and more", 0x10005, destination), kOk);
    EXPECT_EQ(std::string(destination, 6), std::string("Paris\0", 6));
    EXPECT_EQ(destination[6], kGuard);
}

TEST(Iso8859, NulInsideTheSourceIsAnOrdinaryByte)
{
    const char source[] = {'a', '\xDB', '\0', '\xD9', 'b'};
    char destination[7];
    std::memset(destination, kGuard, sizeof destination);
    ASSERT_EQ(iso8859_to_editable(source, 5, destination), kOk);
    EXPECT_EQ(std::string(destination, 6), std::string("a\xDC\0\xDA" "b\0", 6));
    EXPECT_EQ(destination[6], kGuard);
}

TEST(Iso8859, InPlace)
{
    char buffer[] = {'\xD9', '\xDA', '\xDB', '\xDC', 'x', kGuard, kGuard};
    ASSERT_EQ(iso8859_to_editable(buffer, 4, buffer), kOk);
    EXPECT_EQ(std::string(buffer, 7), std::string("\xDA\xDB\xDC\xDC\0", 5) + kGuard + kGuard);
}

// Every step, on every length up to a few vectors past the widest one and at
// every alignment of a 32-byte vector, byte for byte against the table: in a
// separate destination, in place, and with the destination one byte past
// the source (where a vector step would read bytes it already wrote).
class Iso8859Steps : public testing::TestWithParam<Iso8859Step> {
protected:
    void SetUp() override
    {
        if (!iso8859_step_available(GetParam()))
            GTEST_SKIP() << "this processor or system lacks the step";
    }
};

std::vector<char> mixed(std::size_t size, std::size_t seed)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(0xD6 + (i * 7 + seed) % 9);   // around the shifted run
    for (std::size_t i = 0; i < size; i += 5)
        bytes[i] = static_cast<char>((i * 131 + seed) & 0xFF);      // and every other byte
    return bytes;
}

TEST_P(Iso8859Steps, GiveTheTableOnEveryLengthAndAlignment)
{
    const Iso8859Step step = GetParam();
    for (std::size_t offset = 0; offset < 32; ++offset) {
        for (std::size_t n = 1; n <= 300; ++n) {
            std::vector<char> source = mixed(offset + n + 1, n);
            std::string expected;
            for (std::size_t i = 0; i < n; ++i)
                expected += static_cast<char>(editable(static_cast<unsigned char>(source[offset + i])));
            expected += '\0';

            std::vector<char> out(offset + n + 2, kGuard);
            ASSERT_EQ(iso8859_to_editable_by(step, source.data() + offset,
                                             static_cast<std::uint32_t>(n), out.data() + offset),
                      kOk);
            ASSERT_EQ(std::string(out.data() + offset, n + 1), expected) << offset << " " << n;
            ASSERT_EQ(out[offset + n + 1], kGuard) << offset << " " << n;

            std::vector<char> in_place = source;
            ASSERT_EQ(iso8859_to_editable_by(step, in_place.data() + offset,
                                             static_cast<std::uint32_t>(n),
                                             in_place.data() + offset),
                      kOk);
            ASSERT_EQ(std::string(in_place.data() + offset, n + 1), expected)
                << offset << " " << n;

            // Ahead by one: each byte is read after the one before it was
            // written, as one byte at a time does it.
            std::vector<char> ahead = source;
            ahead.push_back(kGuard);
            std::string chained;
            unsigned char c = static_cast<unsigned char>(ahead[offset]);
            for (std::size_t i = 0; i < n; ++i) {
                c = editable(c);
                chained += static_cast<char>(c);
            }
            ASSERT_EQ(iso8859_to_editable_by(step, ahead.data() + offset,
                                             static_cast<std::uint32_t>(n),
                                             ahead.data() + offset + 1),
                      kOk);
            ASSERT_EQ(std::string(ahead.data() + offset + 1, n) , chained) << offset << " " << n;
        }
    }
}

TEST_P(Iso8859Steps, RefuseAsTheExportDoes)
{
    char buffer[4] = {kGuard, kGuard, kGuard, kGuard};
    EXPECT_EQ(iso8859_to_editable_by(GetParam(), nullptr, 0, nullptr), kNoRecord);
    EXPECT_EQ(iso8859_to_editable_by(GetParam(), buffer, 32768, buffer), kBadArgument);
    EXPECT_EQ(iso8859_to_editable_by(GetParam(), nullptr, 1, buffer), kBadArgument);
    EXPECT_EQ(buffer[0], kGuard);
}

INSTANTIATE_TEST_SUITE_P(, Iso8859Steps,
                         testing::Values(Iso8859Step::kBytes, Iso8859Step::kSse2,
                                         Iso8859Step::kAvx2),
                         [](const testing::TestParamInfo<Iso8859Step>& info) {
                             switch (info.param) {
                             case Iso8859Step::kSse2: return std::string("Sse2");
                             case Iso8859Step::kAvx2: return std::string("Avx2");
                             default: return std::string("Bytes");
                             }
                         });

// The steps come widest first: the export takes the widest one there is.
TEST(Iso8859, WidestStepIsAvailable)
{
    Iso8859Step widest = iso8859_widest_step();
    EXPECT_TRUE(iso8859_step_available(widest));
    if (iso8859_step_available(Iso8859Step::kAvx2))
        EXPECT_EQ(widest, Iso8859Step::kAvx2);
    EXPECT_TRUE(iso8859_step_available(Iso8859Step::kBytes));
}

}  // namespace
}  // namespace veltorix
