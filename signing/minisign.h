// Signatures of dictionary files in minisign's formats (Ed25519), made and
// verified with libsodium, for zev and the FHIR service alike.
//
//   public key   base64 of "Ed" + key id (8 bytes) + key (32 bytes), alone or
//                as the second line of a file whose first is "untrusted comment: ..."
//   signature    FILE.minisig: "untrusted comment: ...", base64 of "Ed" or "ED" +
//                key id + signature (64 bytes) of the file ("ED": of its
//                BLAKE2b-512), "trusted comment: TEXT", base64 of the signature
//                of the first signature followed by TEXT
//   secret key   "untrusted comment: ...", base64 of "Ed" + KDF ("Sc" scrypt, or
//                two zero bytes: not encrypted) + "B2" + salt (32) + opslimit
//                and memlimit (8 each, little-endian) + key id, secret key (64)
//                and checksum (32), XORed with the scrypt stream when encrypted
#ifndef VELTORIX_SIGNING_MINISIGN_H
#define VELTORIX_SIGNING_MINISIGN_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltorix::signing {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};
};

// The key id as minisign prints it: 16 hexadecimal digits.
std::string key_id_text(const KeyId& id);

// A public key from its base64 text or the text of its file; false with
// `error` set when it is neither.
bool parse_public_key(std::string_view text, PublicKey& key, std::string& error);
// `key_or_file`: the base64 text of a key, or the name of a file holding one.
bool read_public_key(const std::string& key_or_file, PublicKey& key, std::string& error);

// Where a file's signature is: beside it, ".minisig" added to its name.
std::string signature_file(const std::string& file);

struct Verdict {
    bool trusted = false;
    std::string reason;            // why not, when not
    std::string key_id;            // the key that signed, when the signature names one
    std::string trusted_comment;   // when the signature was read
};

// Whether `signature` (the text of a .minisig file) is a valid signature of
// `data` by one of `keys`, its trusted comment included.
Verdict verify(std::string_view data, std::string_view signature, const std::vector<PublicKey>& keys);
// The same for a file and its signature beside it.
Verdict verify_file(const std::string& file, const std::vector<PublicKey>& keys);

class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    // Reads a secret key file; `password` is used when the key is encrypted
    // (`needs_password` set and false returned when it is and none is given).
    bool read(const std::string& file, const std::string* password, bool& needs_password,
              std::string& error);

    // The text of a .minisig file signing `data` (prehashed, as minisign
    // signs by default), with `trusted_comment`.
    std::string sign(std::string_view data, const std::string& trusted_comment) const;

    const KeyId& id() const { return id_; }

private:
    KeyId id_{};
    std::array<std::uint8_t, 64> secret_{};
};

// The whole of a file, false when it cannot be read.
bool read_whole(const std::string& file, std::string& bytes);

}  // namespace veltorix::signing

#endif
