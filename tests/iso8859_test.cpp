// The conversion of ISO 8859-1 text into editable text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/iso8859.h"

namespace veltorix {
namespace {

// Checks iso8859_to_editable against two references: a hand-written mapping for single bytes and a
// plain byte loop for overlapping buffers. Destinations are filled with this guard value
// beforehand, so a byte that still holds it shows the call did not write there. A successful call
// must write the converted bytes and one NUL, and a refused call must write nothing.
constexpr char kGuard = '\x5A';

// Each byte moves one step at most, because the switch looks at the original value: 0xD9 gives
// 0xDA, not 0xDC. 0xDC stays as it is, so 0xDB and 0xDC both end as 0xDC and the mapping cannot be
// reversed.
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
    // 256 converted bytes, the NUL at index 256 and one guard at 257.
    std::vector<char> destination(258, kGuard);
    ASSERT_EQ(iso8859_to_editable(source, 256, destination.data()), kOk);
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(destination[i]), editable(i)) << std::hex << i;
        // The overlap test below builds its expected bytes from kEditableBytes, so the table
        // itself is checked here.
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
    // The low 16 bits decide: 0x10000 counts as 0 and gives kNoRecord, 0x18000 counts as 32768,
    // one above the longest accepted length.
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
    // A different last byte shows that the conversion reaches index 32766 and does not stop one
    // short.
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
    // The explicit size 6 keeps the inner NUL and the terminator in the comparison. The literal is
    // split because "\xDAb" would be read as one hex escape.
    EXPECT_EQ(std::string(destination, 6), std::string("a\xDC\0\xDA" "b\0", 6));
    EXPECT_EQ(destination[6], kGuard);
}

TEST(Iso8859, InPlace)
{
    char buffer[] = {'\xD9', '\xDA', '\xDB', '\xDC', 'x', kGuard, kGuard};
    ASSERT_EQ(iso8859_to_editable(buffer, 4, buffer), kOk);
    // The terminator replaces the 'x' just after the four converted bytes.
    EXPECT_EQ(std::string(buffer, 7), std::string("\xDA\xDB\xDC\xDC\0", 5) + kGuard + kGuard);
}

// With the buffers overlapping either way, the result is the one byte at a
// time conversion's, in order.
TEST(Iso8859, OverlappingBuffersGiveTheInOrderResult)
{
    for (std::size_t n : {1u, 15u, 16u, 17u, 64u, 100u, 1000u}) {
        for (long shift : {1L, 5L, 16L, 17L, 63L, -1L, -16L, -33L}) {
            // With 100 spare bytes on either side, shifts from -33 to 63 and the terminator stay
            // inside the buffer.
            std::vector<unsigned char> got(n + 200);
            for (std::size_t i = 0; i < got.size(); ++i)
                got[i] = static_cast<unsigned char>((i * 97 + n) & 0xFF);
            std::vector<unsigned char> want = got;
            const std::size_t base = 100;
            char* in = reinterpret_cast<char*>(got.data() + base);
            ASSERT_EQ(iso8859_to_editable(in, static_cast<std::uint32_t>(n), in + shift), kOk);
            unsigned char* w_in = want.data() + base;
            unsigned char* w_out = w_in + shift;
            // Ascending order matters: at shift 1 each write is the next read, so a first byte
            // 0xD9 spreads as 0xDA, 0xDB, 0xDC, 0xDC. A memmove-like copy would give another
            // result.
            for (std::size_t i = 0; i < n; ++i)
                w_out[i] = kEditableBytes[w_in[i]];
            // Written after the loop, since at shift -1 it lands on the last source byte.
            w_out[n] = '\0';
            ASSERT_EQ(got, want) << "length " << n << ", destination at source " << shift;
        }
    }
}

}  // namespace
}  // namespace veltorix
