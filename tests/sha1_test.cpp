// SHA-1 against the FIPS 180-1 samples and at the padding boundaries.
#include <gtest/gtest.h>

#include <string>

#include "dictionary/sha1.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

using test::sha1_hex;

// Finishes the computation, so a caller needs start() before using the same object again.
std::string hex_of(Sha1& sha)
{
    unsigned char digest[Sha1::kDigestSize];
    sha.finish(digest);
    char hex[Sha1::kHexSize];
    // The qualified name is needed: the using-declaration above hides this function behind the
    // test helper, which takes a whole message instead of a digest.
    veltorix::sha1_hex(digest, hex);
    // The hex buffer has no terminating NUL, so the length must be passed.
    return std::string(hex, sizeof hex);
}

TEST(Sha1, FipsSamples)
{
    EXPECT_EQ(sha1_hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // This message is 56 bytes long, the shortest length whose padding needs a second block.
    EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    EXPECT_EQ(sha1_hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// 997 is odd, so successive pieces start at every offset within a 64-byte block. After 1,003 full
// pieces, 9 bytes remain for the last update.
TEST(Sha1, MillionAInPiecesOfOddSizes)
{
    Sha1 sha;
    sha.start();
    const std::string piece(997, 'a');
    std::size_t left = 1000000;
    while (left != 0) {
        std::size_t n = left < piece.size() ? left : piece.size();
        sha.update(piece.data(), n);
        left -= n;
    }
    EXPECT_EQ(hex_of(sha), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

// Lengths around the 56-byte point where the bit count no longer fits the
// last block, and around whole blocks.
TEST(Sha1, PaddingBoundaries)
{
    struct Case {
        std::size_t length;
        const char* digest;
    };
    // Padding adds at least nine bytes, a marker and an eight-byte bit count. 55 bytes therefore
    // fill one block exactly and 56 need two; likewise 119 fill two and 120 need three.
    const Case cases[] = {
        {55, "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {56, "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {57, "F08F24908D682555111BE7FF6F004E78283D989A"},
        {63, "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {64, "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {65, "11655326C708D70319BE2610E8A57D9A5B959D3B"},
        {119, "EE971065AAA017E0632A8CA6C77BB3BF8B1DFC56"},
        {120, "F34C1488385346A55709BA056DDD08280DD4C6D6"},
        {128, "AD5B3FDBCB526778C2839D2F151EA753995E26A0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sha1_hex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(Sha1, UpdatesSplitAnywhereGiveTheSameDigest)
{
    std::string message(200, '\0');
    // Since 7 and 256 share no factor, the 200 bytes are all different, and a byte lost, repeated
    // or moved at a split changes the digest.
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const std::string whole = "892B673CA3C696AB13AB8AAB3CF3ABFBC3AAEB3B";
    ASSERT_EQ(sha1_hex(message), whole);

    // The cuts at 0 and 200 also cover an update of zero bytes.
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        Sha1 sha;
        sha.start();
        sha.update(message.data(), cut);
        sha.update(message.data() + cut, message.size() - cut);
        EXPECT_EQ(hex_of(sha), whole) << "split at " << cut;
    }
    // Three pieces, the middle one of every length from every offset.
    for (std::size_t from = 0; from <= message.size(); from += 13) {
        for (std::size_t length = 0; from + length <= message.size(); ++length) {
            Sha1 sha;
            sha.start();
            sha.update(message.data(), from);
            sha.update(message.data() + from, length);
            sha.update(message.data() + from + length, message.size() - from - length);
            // ASSERT stops at the first bad split, which avoids a flood of failures from the
            // nested loops.
            ASSERT_EQ(hex_of(sha), whole) << from << "+" << length;
        }
    }
    Sha1 bytewise;
    bytewise.start();
    for (char c : message)
        bytewise.update(&c, 1);
    EXPECT_EQ(hex_of(bytewise), whole);
}

TEST(Sha1, StartResetsAComputation)
{
    Sha1 sha;
    sha.start();
    // These seven bytes do not fill a block, so the second start() has to drop buffered input as
    // well as the running state and length.
    sha.update("garbage", 7);
    sha.start();
    sha.update("abc", 3);
    EXPECT_EQ(hex_of(sha), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, HexIsUpperCaseTwoDigitsPerByte)
{
    // The values test a leading zero in either digit, as in 0F and F0, and bytes above 7F, which
    // would go wrong if treated as signed. The nonzero last byte shows that the conversion reaches
    // the end.
    const unsigned char digest[Sha1::kDigestSize] = {0x00, 0x0F, 0xF0, 0xFF, 0x01, 0x10, 0xAB, 0xCD,
                                                     0xEF, 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0x00, 0x00, 0x00, 0x00, 0x7E};
    char hex[Sha1::kHexSize];
    veltorix::sha1_hex(digest, hex);
    EXPECT_EQ(std::string(hex, sizeof hex), "000FF0FF0110ABCDEF9A"
                                             "0000000000000000007E");
}

}  // namespace
}  // namespace veltorix
