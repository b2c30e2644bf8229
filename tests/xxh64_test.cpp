// XXH64 against values from the reference tool (xxhsum -H1), at every kind
// of tail its last stripe leaves, and fed in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dictionary/xxh64.h"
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

TEST(Xxh64, ReferenceValues)
{
    struct Case {
        std::size_t length;
        std::uint64_t hash;
    };
    // Lengths below one stripe, with tails of single bytes, four bytes and
    // words; one stripe and around it; several.
    const Case cases[] = {
        {0, 0xef46db3751d8e999u},   {1, 0x1f25c8d0bc1f4bb6u},   {3, 0x31d2363f52e564c9u},
        {4, 0x9bb64b7d66ee9fdau},   {5, 0xc7608efddb7051feu},   {8, 0xdab99d95c6f90092u},
        {12, 0xd52e407833af5133u},  {31, 0xa2aa5f33cc4a6119u},  {32, 0x23c3c17ef790fd97u},
        {33, 0x50a7cfc7ba588784u},  {63, 0x5e3e54b431c7493cu},  {64, 0x0eb64b3ef6eeb01fu},
        {100, 0xa61f8d4c170fe531u}, {200, 0xa6cb3c09bc829b24u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::xxh64_of(pattern(c.length)), c.hash) << c.length;
    EXPECT_EQ(test::xxh64_of("a"), 0xd24ec4f1a98c6e5bu);
    EXPECT_EQ(test::xxh64_of("abc"), 0x44bc2cf5ad770999u);
}

TEST(Xxh64, UpdatesSplitAnywhereGiveTheSameHash)
{
    const std::string message = pattern(200);
    const std::uint64_t whole = test::xxh64_of(message);
    for (std::size_t from = 0; from <= message.size(); from += 7) {
        for (std::size_t length = 0; from + length <= message.size(); ++length) {
            Xxh64 h;
            h.start();
            h.update(message.data(), from);
            h.update(message.data() + from, length);
            h.update(message.data() + from + length, message.size() - from - length);
            ASSERT_EQ(h.finish(), whole) << from << "+" << length;
        }
    }
    // finish() leaves the state as it was: the hash goes on from there.
    Xxh64 h;
    h.start();
    h.update(message.data(), 100);
    EXPECT_EQ(h.finish(), test::xxh64_of(message.substr(0, 100)));
    h.update(message.data() + 100, 100);
    EXPECT_EQ(h.finish(), whole);
}

}  // namespace
}  // namespace veltorix
