// Which editions the service takes: with trusted keys, only a dictionary
// file whose signature beside it (FILE.minisig) is a valid one by one of
// them. The built-in text, part of the program, needs none.
#ifndef VELTORIX_SERVER_TRUST_H
#define VELTORIX_SERVER_TRUST_H

#include <memory>
#include <string>
#include <vector>

#include "server/edition.h"

namespace veltorix::signing {
struct PublicKey;
}

namespace veltorix_fhir {

class Trust {
public:
    Trust();
    ~Trust();
    Trust(Trust&&) noexcept;
    Trust& operator=(Trust&&) noexcept;

    // Reads each key (its text or its file); false with `error` set (for the
    // user) when one cannot be read, or when this build cannot verify.
    bool add_keys(const std::vector<std::string>& keys_or_files, std::string& error);
    bool required() const;

    // Where `file`'s signature is looked for (empty when none is required).
    std::string signature_of(const std::string& file) const;

    // Empty when `file`'s signature is a trusted one, else why not.
    std::string refusal(const std::string& file) const;

private:
    std::vector<veltorix::signing::PublicKey> keys_;
};

// Loads an edition from `source` as Edition::load does, and, when `trust`
// requires it, only from a file signed by a trusted key that stays the same
// file while it is loaded; null with `why` set otherwise.
std::shared_ptr<const Edition> load_trusted(const Source& source, const std::string& canonical,
                                            const Trust& trust, std::string& why);

}  // namespace veltorix_fhir

#endif
