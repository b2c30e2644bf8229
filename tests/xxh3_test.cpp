// XXH3 against values from the reference tool (xxhsum -H3) for every input
// size class (empty, 1-3, 4-8, 9-16, 17-128, 129-240 bytes, then stripes
// and 1 KB blocks), and fed in pieces split anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dictionary/xxh3.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

TEST(Xxh3, ReferenceValues)
{
    struct Case {
        std::size_t length;
        std::uint64_t hash;
    };
    // Each size class at its ends; around the first stripe past the
    // buffered bytes (256), a whole block (1,024) and the block's last
    // stripe taken whole or reaching back (1,087 to 1,089); several blocks.
    const Case cases[] = {
        {0, 0x2d06800538d394c2u},    {1, 0x13e608bc156defedu},    {3, 0xa9088dda485b481cu},
        {4, 0x6d9253b16c8b1ed3u},    {8, 0x60539db630471163u},    {9, 0xfeff668361d723a8u},
        {16, 0xb8c859b0f030b585u},   {17, 0x714a04408e79b80fu},   {100, 0xb5937857f0d78c9fu},
        {128, 0x67425a03650261bfu},  {129, 0xc664bf3311c6abc4u},  {200, 0x746cd0025327bf5bu},
        {240, 0x64556dc6b462a6cfu},  {241, 0x8beadd3a8874fe17u},  {255, 0xb67b6637a76e6c39u},
        {256, 0x3c38817f6d79c0dau},  {257, 0x2a300c3495738ea6u},  {1024, 0x9b81661c641c72b1u},
        {1025, 0x806c2072ed713576u}, {1087, 0x0d058f8dbd85227eu}, {1088, 0x2f8781e01841f0dau},
        {1089, 0x2a90437fe231e7e8u}, {2048, 0xabe604813ba62ed1u}, {2049, 0x55aed42c9f1554b6u},
        {20000, 0xa354c180a98d3853u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::xxh3_of(pattern(c.length)), c.hash) << c.length;
    EXPECT_EQ(test::xxh3_of("abc"), 0x78af5f94892f3950u);
}

// Three pieces, each boundary anywhere: the buffered bytes, the stripes
// folded from the input and the last stripe joined from both.
TEST(Xxh3, UpdatesSplitAnywhereGiveTheSameHash)
{
    const std::string message = pattern(1200);
    const std::uint64_t whole = test::xxh3_of(message);
    for (std::size_t from = 0; from <= message.size(); from += 13) {
        for (std::size_t length = 0; from + length <= message.size(); length += 3) {
            Xxh3 h;
            h.start();
            h.update(message.data(), from);
            h.update(message.data() + from, length);
            h.update(message.data() + from + length, message.size() - from - length);
            ASSERT_EQ(h.finish(), whole) << from << "+" << length;
        }
    }
    // finish() leaves the state as it was: the hash goes on from there.
    Xxh3 h;
    h.start();
    h.update(message.data(), 100);
    EXPECT_EQ(h.finish(), test::xxh3_of(message.substr(0, 100)));
    h.update(message.data() + 100, 1000);
    EXPECT_EQ(h.finish(), test::xxh3_of(message.substr(0, 1100)));
    h.update(message.data() + 1100, 100);
    EXPECT_EQ(h.finish(), whole);
}

// Fed as the file is read, a chunk at a time.
TEST(Xxh3, ChunkedAsTheFileIsRead)
{
    const std::string message = pattern(20000);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{8192}}) {
        Xxh3 h;
        h.start();
        for (std::size_t at = 0; at < message.size(); at += chunk)
            h.update(message.data() + at, std::min(chunk, message.size() - at));
        EXPECT_EQ(h.finish(), 0xa354c180a98d3853u) << chunk;
    }
}

}  // namespace
}  // namespace veltorix
