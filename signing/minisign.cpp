/*
 * Turns minisign text into fixed byte layouts and back, then hashes, signs and verifies over them
 * with libsodium. Input is split into lines, one base64 line is decoded to an exact size, and
 * fields are taken from it by offset. Verification goes from format to key lookup, then the
 * signature of the data, then the signature of the comment, and stops at the first failure.
 * Signing works on the id and secret that a successful read of a secret key file left in the
 * object, so that read must come first.
 */
#include "signing/minisign.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sodium.h>

namespace veltorix::signing {

namespace {

constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;   // 64
// 42 bytes: algorithm at 0, key id at 2, key at 10. The offsets used further down follow from
// these sums, so a changed size must be changed there too.
constexpr std::size_t kPublicKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + kSignatureBytes;
constexpr std::size_t kKeynumSkBytes = 8 + crypto_sign_SECRETKEYBYTES + 32;
// 158 bytes: three two-byte tags, salt at 6, opslimit at 38, memlimit at 46, then at 54 the 104
// bytes of key id, secret key and checksum.
constexpr std::size_t kSecretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + kKeynumSkBytes;
constexpr const char* kUntrusted = "untrusted comment:";
// The final space counts: verify cuts exactly this prefix, and what follows is the signed text.
constexpr const char* kTrusted = "trusted comment: ";

bool sodium_ready()
{
    // A static local, so libsodium is started once even with several threads, and a failed start
    // is remembered. sodium_init returns 1 when it was already started, which also counts as
    // ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a text, without their ends ("\n" or "\r\n").
std::vector<std::string> lines_of(std::string_view text)
{
    // Empty lines in the middle are kept, since callers pick lines by position; a final line end
    // adds none. "a\r\n\r\nb\n" gives "a", "" and "b".
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// Exactly `size` bytes from base64 text.
bool from_base64(const std::string& text, std::uint8_t* out, std::size_t size)
{
    std::size_t length = 0;
    // Base64 decodes to fewer bytes than it has characters, so the text's own length is room
    // enough. With no end pointer given, characters left after the base64 make the decoding fail.
    std::vector<std::uint8_t> buffer(text.size());
    if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size)
        return false;
    std::memcpy(out, buffer.data(), size);
    // Secret keys are decoded here too, so the copy is wiped before its memory is given back.
    sodium_memzero(buffer.data(), buffer.size());
    return true;
}

std::string to_base64(const std::uint8_t* bytes, std::size_t size)
{
    // The length libsodium gives includes a closing NUL, which the resize below drops: 74 bytes
    // need 101 characters here and leave 100.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::uint64_t little_endian(const std::uint8_t* p)
{
    std::uint64_t n = 0;
    // Starts at the last byte, the most significant: 01 02 followed by six zeros gives 0x0201,
    // 513.
    for (int i = 7; i >= 0; --i)
        n = (n << 8) | p[i];
    return n;
}

// The line of base64 a key or signature file carries: the text itself, or
// the line after its "untrusted comment:".
bool payload_line(std::string_view text, std::string& line)
{
    std::vector<std::string> lines = lines_of(text);
    if (lines.empty())
        return false;
    if (lines[0].rfind(kUntrusted, 0) == 0) {
        if (lines.size() < 2)
            return false;
        line = trim(lines[1]);
    } else {
        line = trim(lines[0]);
    }
    return !line.empty();
}

// A verdict that stays untrusted, with no key id or comment, for refusals that come before the
// signature is decoded.
Verdict refused(std::string reason)
{
    Verdict v;
    v.reason = std::move(reason);
    return v;
}

}  // namespace

std::string key_id_text(const KeyId& id)
{
    // 16 digits and the NUL. The id is read as a little-endian number, so its first byte gives the
    // last two digits.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>(little_endian(id.data())));
    return text;
}

bool parse_public_key(std::string_view text, PublicKey& key, std::string& error)
{
    if (!sodium_ready()) {
        error = "the cryptographic library cannot start";
        return false;
    }
    std::string line;
    std::uint8_t bytes[kPublicKeyBytes];
    if (!payload_line(text, line) || !from_base64(line, bytes, sizeof bytes)) {
        error = "not a minisign public key";
        return false;
    }
    // `key` is written only after this check, so a failed parse leaves it as it was.
    if (bytes[0] != 'E' || bytes[1] != 'd') {
        error = "not an Ed25519 minisign public key";
        return false;
    }
    std::memcpy(key.id.data(), bytes + 2, key.id.size());
    std::memcpy(key.key.data(), bytes + 10, key.key.size());
    return true;
}

bool read_whole(const std::string& file, std::string& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // An empty file is not a failure: the insertion then sets a flag on `out`, not on `in`, and
    // `bytes` becomes empty.
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return false;
    bytes = out.str();
    return true;
}

bool read_public_key(const std::string& key_or_file, PublicKey& key, std::string& error)
{
    // The text of a key, else the name of a file.
    std::string text = key_or_file;
    // When this first attempt fails and the file then parses, `error` still holds the first
    // message, so it means something only when false is returned.
    if (parse_public_key(text, key, error))
        return true;
    bool file = true;
    if (!read_whole(key_or_file, text)) {
        error = key_or_file + ": neither a minisign public key nor a file that can be read";
        return false;
    }
    if (!parse_public_key(text, key, error)) {
        error = (file ? key_or_file + ": " : std::string()) + error;
        return false;
    }
    return true;
}

std::string signature_file(const std::string& file) { return file + ".minisig"; }

Verdict verify(std::string_view data, std::string_view signature, const std::vector<PublicKey>& keys)
{
    if (!sodium_ready())
        return refused("the cryptographic library cannot start");
    std::vector<std::string> lines = lines_of(signature);
    // Lines are judged by position, and those after the fourth are ignored.
    if (lines.size() < 4 || lines[0].rfind(kUntrusted, 0) != 0 ||
        lines[2].rfind(kTrusted, 0) != 0)
        return refused("the signature is not in minisign's format");
    std::uint8_t head[kSignatureLineBytes];
    std::uint8_t global[kSignatureBytes];
    if (!from_base64(trim(lines[1]), head, sizeof head) ||
        !from_base64(trim(lines[3]), global, sizeof global))
        return refused("the signature is not in minisign's format");
    // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself; the choice made here
    // decides what is verified below.
    bool prehashed = head[0] == 'E' && head[1] == 'D';
    if (!prehashed && !(head[0] == 'E' && head[1] == 'd'))
        return refused("the signature's algorithm is not Ed25519");

    Verdict v;
    KeyId id;
    std::memcpy(id.data(), head + 2, id.size());
    v.key_id = key_id_text(id);
    // Taken untrimmed, since spaces at its end are part of what was signed. Like the key id, it is
    // set before any signature is checked, so callers must not rely on it unless `trusted` is
    // true.
    v.trusted_comment = lines[2].substr(std::strlen(kTrusted));
    const PublicKey* key = nullptr;
    // The id only selects the key; the proof is the signature check. If two keys share an id, the
    // last in the list is used.
    for (const PublicKey& k : keys)
        if (k.id == id)
            key = &k;
    if (key == nullptr) {
        v.reason = "signed by key " + v.key_id + ", which is not a trusted key";
        return v;
    }
    const std::uint8_t* signature_bytes = head + 10;
    int bad;
    if (prehashed) {
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, key->key.data());
    } else {
        bad = crypto_sign_verify_detached(signature_bytes,
                                          reinterpret_cast<const unsigned char*>(data.data()),
                                          data.size(), key->key.data());
    }
    if (bad != 0) {
        v.reason = "the signature by key " + v.key_id +
                   " does not match the file (changed after signing, or the signature of another file)";
        return v;
    }
    // The second signature covers the 64 signature bytes followed by the comment, which ties the
    // comment to this one signature: it cannot be moved to another file's.
    std::string signed_comment(reinterpret_cast<const char*>(signature_bytes), kSignatureBytes);
    signed_comment += v.trusted_comment;
    if (crypto_sign_verify_detached(global,
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key->key.data()) != 0) {
        v.reason = "the trusted comment of the signature by key " + v.key_id + " was changed";
        return v;
    }
    // The one place where a verdict becomes trusted, reached after both signatures have matched.
    v.trusted = true;
    return v;
}

Verdict verify_file(const std::string& file, const std::vector<PublicKey>& keys)
{
    std::string signature;
    // The signature is read first, so an unsigned file is refused without loading its data.
    if (!read_whole(signature_file(file), signature))
        return refused("not signed: " + signature_file(file) + " cannot be read");
    std::string data;
    if (!read_whole(file, data))
        return refused("the file cannot be read");
    return verify(data, signature, keys);
}

SecretKey::~SecretKey() { sodium_memzero(secret_.data(), secret_.size()); }

bool SecretKey::read(const std::string& file, const std::string* password, bool& needs_password,
                     std::string& error)
{
    needs_password = false;
    if (!sodium_ready()) {
        error = "the cryptographic library cannot start";
        return false;
    }
    std::string text;
    if (!read_whole(file, text)) {
        error = file + ": cannot be read";
        return false;
    }
    std::string line;
    std::uint8_t bytes[kSecretKeyBytes];
    bool parsed = payload_line(text, line) && from_base64(line, bytes, sizeof bytes);
    // The decoded bytes are all that is needed from here on, so both text copies of the key are
    // wiped, whether or not it parsed.
    sodium_memzero(text.data(), text.size());
    sodium_memzero(line.data(), line.size());
    if (!parsed || bytes[0] != 'E' || bytes[1] != 'd' || bytes[4] != 'B' || bytes[5] != '2') {
        error = file + ": not a minisign secret key";
        return false;
    }
    const std::uint8_t* salt = bytes + 6;
    std::uint64_t opslimit = little_endian(bytes + 38);
    std::uint64_t memlimit = little_endian(bytes + 46);
    std::uint8_t* keynum_sk = bytes + 54;
    bool encrypted = bytes[2] == 'S' && bytes[3] == 'c';
    if (!encrypted && !(bytes[2] == 0 && bytes[3] == 0)) {
        error = file + ": the key's encryption is not scrypt";
        return false;
    }
    if (encrypted) {
        // Lets the caller tell a missing password from other failures, ask for one and call again.
        if (password == nullptr) {
            needs_password = true;
            error = file + ": the key is encrypted and no password was given";
            return false;
        }
        std::uint8_t stream[kKeynumSkBytes];
        // The salt and both cost limits come from the file, so the same password gives the same
        // stream as when the key was encrypted.
        if (crypto_pwhash_scryptsalsa208sha256(stream, sizeof stream, password->data(),
                                               password->size(), salt, opslimit,
                                               static_cast<std::size_t>(memlimit)) != 0) {
            error = file + ": not enough memory to decrypt the key";
            sodium_memzero(bytes, sizeof bytes);
            return false;
        }
        // XOR with the stream undoes the encryption in place. The key id and checksum are covered
        // as well, so neither is usable before this step.
        for (std::size_t i = 0; i < kKeynumSkBytes; ++i)
            keynum_sk[i] ^= stream[i];
        sodium_memzero(stream, sizeof stream);
    }
    // The checksum: BLAKE2b-256 of the algorithm, the key id and the secret key.
    std::uint8_t check_input[2 + 8 + crypto_sign_SECRETKEYBYTES];
    std::memcpy(check_input, bytes, 2);
    std::memcpy(check_input + 2, keynum_sk, 8 + crypto_sign_SECRETKEYBYTES);
    std::uint8_t check[32];
    crypto_generichash(check, sizeof check, check_input, sizeof check_input, nullptr, 0);
    const std::uint8_t* stored = keynum_sk + 8 + crypto_sign_SECRETKEYBYTES;
    // For an encrypted key this is also the password test: a wrong password gives a wrong stream,
    // and the checksum then does not match.
    bool good = sodium_memcmp(check, stored, 32) == 0;
    if (!good && !encrypted && sodium_is_zero(stored, 32)) {
        // An unencrypted key (minisign -G -W) may carry no checksum: its
        // public half must then be the one its seed gives.
        std::uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
        std::uint8_t secret_key[crypto_sign_SECRETKEYBYTES];
        // The first 32 bytes of an Ed25519 secret key are its seed and the last 32 its public key,
        // so rebuilding the pair from the seed shows whether the two halves belong together.
        crypto_sign_seed_keypair(public_key, secret_key, keynum_sk + 8);
        good = sodium_memcmp(secret_key, keynum_sk + 8, sizeof secret_key) == 0;
        sodium_memzero(secret_key, sizeof secret_key);
    }
    // The object changes only once the key has proved good; a failed read keeps what it held
    // before.
    if (good) {
        std::memcpy(id_.data(), keynum_sk, 8);
        std::memcpy(secret_.data(), keynum_sk + 8, secret_.size());
    }
    sodium_memzero(check_input, sizeof check_input);
    sodium_memzero(bytes, sizeof bytes);
    if (!good) {
        error = file + (encrypted ? ": wrong password" : ": the key is damaged");
        return false;
    }
    return true;
}

// `trusted_comment` must be a single line: verify takes the third line up to its end, so a line
// break inside would shift the second signature out of place.
std::string SecretKey::sign(std::string_view data, const std::string& trusted_comment) const
{
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    // The remaining bytes start as zero, then the key id goes to offset 2 and the signature to
    // offset 10, the layout verify reads back.
    std::uint8_t head[kSignatureLineBytes] = {'E', 'D'};
    std::memcpy(head + 2, id_.data(), id_.size());
    crypto_sign_detached(head + 10, nullptr, digest, sizeof digest, secret_.data());
    std::string signed_comment(reinterpret_cast<const char*>(head + 10), kSignatureBytes);
    signed_comment += trusted_comment;
    std::uint8_t global[kSignatureBytes];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), secret_.data());
    // The first line's text is covered by neither signature, so it can be reworded as long as the
    // prefix stays.
    return std::string(kUntrusted) + " signature from zev secret key\n" +
           to_base64(head, sizeof head) + "\n" + kTrusted + trusted_comment + "\n" +
           to_base64(global, sizeof global) + "\n";
}

}  // namespace veltorix::signing
