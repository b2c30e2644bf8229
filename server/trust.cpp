/*
 * Checks an edition's file against the configured keys before it is loaded. add_keys() fills the
 * key list, required() tells whether it holds any, and load_trusted() asks refusal() first, then
 * loads, comparing the file's state around both steps. Built without VELTORIX_SIGNING, add_keys()
 * accepts no key, so required() stays false.
 */
#include "server/trust.h"

#include <sys/stat.h>

#ifdef VELTORIX_SIGNING
#include "signing/minisign.h"
#else
namespace veltorix::signing {
struct PublicKey {};
}  // namespace veltorix::signing
#endif

namespace veltorix_fhir {

namespace {

// What tells one version of a file from the next; a write or rename changes it.
bool same_file(const struct stat& a, const struct stat& b)
{
    // Device and inode tell a file put in its place by rename; size and the two times, to the
    // nanosecond, tell a write to the same file.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// Defined here, where PublicKey is a complete type, which destroying or moving the key list needs.
Trust::Trust() = default;
Trust::~Trust() = default;
Trust::Trust(Trust&&) noexcept = default;
Trust& Trust::operator=(Trust&&) noexcept = default;

bool Trust::required() const { return !keys_.empty(); }

bool Trust::add_keys(const std::vector<std::string>& keys_or_files, std::string& error)
{
#ifdef VELTORIX_SIGNING
    for (const std::string& given : keys_or_files) {
        veltorix::signing::PublicKey key;
        if (!veltorix::signing::read_public_key(given, key, error)) {
            error = "--trusted-key " + error;
            return false;
        }
        keys_.push_back(key);
    }
    return true;
#else
    // Keys that cannot be used are an error and not ignored: otherwise editions would load
    // unchecked though a check was asked for.
    if (keys_or_files.empty())
        return true;
    error = "--trusted-key: this veltorix-fhir was built without libsodium and cannot verify signatures";
    return false;
#endif
}

std::string Trust::signature_of(const std::string& file) const
{
#ifdef VELTORIX_SIGNING
    if (required() && !file.empty())
        return veltorix::signing::signature_file(file);
#endif
    (void)file;
    return {};
}

// An empty text means the signature was accepted, which is how load_trusted() reads it.
std::string Trust::refusal(const std::string& file) const
{
#ifdef VELTORIX_SIGNING
    veltorix::signing::Verdict verdict = veltorix::signing::verify_file(file, keys_);
    return verdict.trusted ? std::string() : "signature refused: " + verdict.reason;
#else
    (void)file;
    return "signature refused: signatures cannot be verified";
#endif
}

std::shared_ptr<const Edition> load_trusted(const Source& source, const std::string& canonical,
                                            const Trust& trust, std::string& why)
{
    if (!trust.required() || source.kind == Source::Kind::kBuiltin)
        return Edition::load(source, canonical, why);
    std::string file = source.file();
    // Taken before refusal(), so that a change during the check shows as well as one during the
    // load.
    struct stat before;
    if (file.empty() || ::stat(file.c_str(), &before) != 0) {
        // No file: the library answers from its built-in text, if at all.
        return Edition::load(source, canonical, why);
    }
    why = trust.refusal(file);
    if (!why.empty())
        return nullptr;
    std::shared_ptr<const Edition> edition = Edition::load(source, canonical, why);
    struct stat after;
    // A failed load skips the comparison, so the reason it left in why is not overwritten.
    if (edition && (::stat(file.c_str(), &after) != 0 || !same_file(before, after))) {
        // Replaced between its check and its load: what was loaded is not
        // what was verified. The change is seen and loaded again.
        why = "the file changed while it was loaded";
        return nullptr;
    }
    return edition;
}

}  // namespace veltorix_fhir
