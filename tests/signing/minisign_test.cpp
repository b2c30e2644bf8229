// The minisign formats read and written by signing/minisign.h: a key pair
// made here with libsodium and written as minisign writes it, then what a
// signature of it is taken for, and every malformed text it must refuse.
#include "signing/minisign.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

namespace {

using namespace veltorix::signing;

// Returns the bytes as one line of padded standard base64, with no newline of its own; callers add
// that where a file needs it.
std::string base64(const unsigned char* bytes, std::size_t size)
{
    // The length libsodium gives counts the terminating NUL: 42 bytes need 56 characters, so 57
    // are reserved. The resize below drops the NUL, which would otherwise end up inside the files
    // and comparisons.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

struct KeyPair {
    std::string public_text;   // the base64 line
    std::string secret_file;
};

// An unencrypted minisign key pair with key id `id`, its secret key written
// to `file` with its checksum.
KeyPair make_keys(const std::string& file, unsigned char id)
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The eight bytes of the key id. Just the first varies, which is enough to tell the fixture's
    // two pairs apart.
    unsigned char keynum[8] = {id, 1, 2, 3, 4, 5, 6, 7};
    // Public layout: 2 algorithm bytes, 8 of key id, 32 of key, 42 in all.
    unsigned char pub[42] = {'E', 'd'};
    std::memcpy(pub + 2, keynum, 8);
    std::memcpy(pub + 10, pk, 32);
    // Secret layout: three 2-byte algorithm fields (the second left zero, for no encryption), then
    // 48 bytes of key derivation settings left zero. At offset 54 come the key id (8), the secret
    // key (64) and the checksum (32), which makes 158.
    unsigned char sec[158] = {'E', 'd', 0, 0, 'B', '2'};
    unsigned char* keynum_sk = sec + 54;
    std::memcpy(keynum_sk, keynum, 8);
    std::memcpy(keynum_sk + 8, sk, 64);
    // The checksum covers the algorithm, key id and secret key, 2 + 72 bytes, so the id and key
    // must be in place before it is computed. It is written at offset 126, just past them.
    unsigned char check_input[74] = {'E', 'd'};
    std::memcpy(check_input + 2, keynum_sk, 72);
    crypto_generichash(keynum_sk + 72, 32, check_input, sizeof check_input, nullptr, 0);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a test reads it.
    std::ofstream(file, std::ios::binary) << "untrusted comment: test secret key\n"
                                           << base64(sec, sizeof sec) << "\n";
    return {base64(pub, sizeof pub), file};
}

class Minisign : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sodium_init gives 0 the first time, 1 when already done and -1 on failure. It must come
        // before the keys are made.
        ASSERT_GE(sodium_init(), 0);
        // Each test case runs in a process of its own, several at once: its
        // key files are its own.
        folder_ = ::testing::TempDir() + "minisign_test_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid()) + "_";
        keys_ = make_keys(folder_ + "a.key", 0xA1);
        other_ = make_keys(folder_ + "b.key", 0xB2);
        std::string error;
        ASSERT_TRUE(parse_public_key(keys_.public_text, trusted_, error)) << error;
        bool needs_password = false;
        // From here secret_ and trusted_ are the two halves of the same pair, while other_ remains
        // a stranger to both.
        ASSERT_TRUE(secret_.read(keys_.secret_file, nullptr, needs_password, error)) << error;
    }
    void TearDown() override
    {
        std::remove(keys_.secret_file.c_str());
        std::remove(other_.secret_file.c_str());
    }

    // A prefix for file names, not a directory: "a.key" is appended straight after its final
    // underscore.
    std::string folder_;
    KeyPair keys_;
    KeyPair other_;
    PublicKey trusted_;
    SecretKey secret_;
};

TEST_F(Minisign, ASignatureIsTakenForItsFileOnlyByItsKey)
{
    const std::string data = "G999\tVersion\t\t\t4\tv1.0\r\n";
    std::string signature = secret_.sign(data, "timestamp:1\tfile:DICO-FR.ZEV\thashed");
    Verdict good = verify(data, signature, {trusted_});
    EXPECT_TRUE(good.trusted) << good.reason;
    EXPECT_EQ(good.key_id, key_id_text(secret_.id()));
    EXPECT_EQ(good.trusted_comment, "timestamp:1\tfile:DICO-FR.ZEV\thashed");

    // Its lines ended by CR LF, as an editor on Windows leaves them.
    std::string crlf;
    for (char c : signature)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(verify(data, crlf, {trusted_}).trusted);

    PublicKey stranger;
    std::string error;
    ASSERT_TRUE(parse_public_key(other_.public_text, stranger, error));
    EXPECT_FALSE(verify(data, signature, {}).trusted);
    Verdict untrusted = verify(data, signature, {stranger});
    EXPECT_FALSE(untrusted.trusted);
    EXPECT_NE(untrusted.reason.find("not a trusted key"), std::string::npos) << untrusted.reason;
    // The matching key stands second, so a first key that does not match must not end the search.
    EXPECT_TRUE(verify(data, signature, {stranger, trusted_}).trusted);
    Verdict changed = verify(data + "x", signature, {trusted_});
    EXPECT_FALSE(changed.trusted);
    EXPECT_NE(changed.reason.find("does not match the file"), std::string::npos) << changed.reason;
}

TEST_F(Minisign, MalformedSignaturesAreRefused)
{
    const std::string data = "content";
    auto lines_of = [](const std::string& text) {
        std::vector<std::string> l;
        // A line counts when its newline is found; text after the last newline would be dropped.
        // The four lines of a signature therefore come back without an empty fifth.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            l.push_back(text.substr(start, end - start));
        return l;
    };
    std::vector<std::string> lines = lines_of(secret_.sign(data, "comment"));
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> l) {
        std::string out;
        for (const std::string& s : l)
            out += s + "\n";
        return out;
    };
    // Works on a copy, so each case below differs from the good signature in the one line it
    // names.
    auto with = [&](std::size_t index, std::string text) {
        std::vector<std::string> l = lines;
        l[index] = std::move(text);
        return join(l);
    };
    // The signature line holds 74 bytes: algorithm (2), key id (8) and signature (64), or 100
    // base64 characters. Cutting 8 of them leaves 92, still well-formed base64 but for 69 bytes,
    // so the length itself has to be checked.
    std::string head = lines[1];
    unsigned char bytes[74];
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(bytes, sizeof bytes, head.data(), head.size(), nullptr, &length,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // The key id and length stay as they were, so the refusal must come from the algorithm.
    bytes[1] = 'X';   // "EX": neither "Ed" nor "ED"
    std::string algorithm_changed = base64(bytes, sizeof bytes);
    // The reason is a fragment looked for in the verdict's text, which shows that each case fails
    // at the intended check. The last case takes a genuine global signature made over the same
    // data with another comment.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "format"},
        {"three lines", join({lines[0], lines[1], lines[2]}), "format"},
        {"no untrusted comment", with(0, "comment: x"), "format"},
        {"no trusted comment", with(2, "comment"), "format"},
        {"signature line not base64", with(1, "!!!!"), "format"},
        {"signature line cut", with(1, head.substr(0, head.size() - 8)), "format"},
        {"global signature cut", with(3, lines[3].substr(4)), "format"},
        {"another algorithm", with(1, algorithm_changed), "algorithm"},
        {"trusted comment changed", with(2, "trusted comment: other"), "trusted comment"},
        {"global signature of another comment", with(3, lines_of(secret_.sign(data, "other"))[3]),
         "trusted comment"},
    };
    for (const Case& c : cases) {
        Verdict v = verify(data, c.text, {trusted_});
        EXPECT_FALSE(v.trusted) << c.what;
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.what << ": " << v.reason;
    }
}

TEST_F(Minisign, KeysAreReadFromTheirTextOrTheirFile)
{
    PublicKey key;
    std::string error;
    std::string file = folder_ + "minisign_test.pub";
    std::ofstream(file) << "untrusted comment: minisign public key A1\r\n" << keys_.public_text << "\r\n";
    ASSERT_TRUE(read_public_key(file, key, error)) << error;
    EXPECT_EQ(key.id, trusted_.id);
    // The same function also takes the key's text in place of a path.
    ASSERT_TRUE(read_public_key(keys_.public_text, key, error)) << error;
    EXPECT_EQ(key.key, trusted_.key);
    // "RWQ" is how the base64 of "Ed" begins: the algorithm with no key id or key after it.
    for (const char* wrong : {"", "RWQ", "untrusted comment: x", "not a key at all"})
        EXPECT_FALSE(parse_public_key(wrong, key, error)) << wrong;
    EXPECT_FALSE(read_public_key(folder_ + "no-such.pub", key, error));
    EXPECT_NE(error.find("no-such.pub"), std::string::npos) << error;
    std::remove(file.c_str());

    // A secret key is not a public one, and a damaged secret key is refused.
    EXPECT_FALSE(read_public_key(keys_.secret_file, key, error));
    std::string text;
    ASSERT_TRUE(read_whole(keys_.secret_file, text));
    // Character 99 of the base64 line, counted from 0, carries the low bits of byte 74, which lies
    // in the secret key (bytes 62 to 125) and so under the checksum. Swapping in 'A', or 'B' if it
    // was 'A', always changes it and keeps the base64 and its length valid.
    text[text.find('\n') + 100] = text[text.find('\n') + 100] == 'A' ? 'B' : 'A';
    std::string damaged = folder_ + "minisign_test_damaged.key";
    std::ofstream(damaged, std::ios::binary) << text;
    // A fresh object, so that the failed read is not made on the fixture's loaded key.
    SecretKey secret;
    bool needs_password = false;
    EXPECT_FALSE(secret.read(damaged, nullptr, needs_password, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    std::remove(damaged.c_str());
}

}  // namespace
