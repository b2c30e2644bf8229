// zev sign: a minisign signature of a dictionary file, written beside it
// (FILE.minisig), with a minisign secret key.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "signing/minisign.h"
#include "writing/files.h"

namespace zev {

namespace {

// Signs a file with a minisign secret key and puts the signature in a file of its own. run_sign
// checks the comment, gets the password, reads the key and then the data, and writes the signature
// to a temporary file that is renamed into place. The password has to be settled before the key is
// read, since an encrypted key cannot be opened without it. Each failure ends through fail, with a
// signature already at the target left as it was.
struct SignOptions {
    std::string file;
    std::string secret_key;
    std::string password_file;
    std::string trusted_comment;
    std::string out;   // empty: FILE.minisig
};

// Returns the status as well as writing the message, so that a caller can end with "return
// fail(...)". Every failure reported this way has the same status, kExitUsage.
int fail(const std::string& message)
{
    std::fprintf(stderr, "zev sign: %s\n", message.c_str());
    return kExitUsage;
}

// Keeps what follows the last slash: "dicos/DICO-FR.ZEV" gives "DICO-FR.ZEV", and a name without a
// slash comes back whole.
std::string base_name(const std::string& file)
{
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The password: the first line of --password-file, or ZEV_MINISIGN_PASSWORD;
// false when neither is given.
bool password(const SignOptions& options, std::string& out, std::string& error)
{
    // The file goes before the variable. If it cannot be read, the variable is not tried, and the
    // error text lets run_sign tell this case from having no password.
    if (!options.password_file.empty()) {
        if (!veltorix::signing::read_whole(options.password_file, out)) {
            error = options.password_file + ": cannot be read";
            return false;
        }
        // Drops the line end, which would otherwise count as part of the password: "abc\r\n" gives
        // "abc". Without a line end the search returns npos and the whole text is kept.
        out = out.substr(0, out.find_first_of("\r\n"));
        return true;
    }
    const char* given = std::getenv("ZEV_MINISIGN_PASSWORD");
    // Leaves error empty on purpose: an unencrypted key needs no password, so having none is not
    // yet a failure.
    if (given == nullptr)
        return false;
    out = given;
    return true;
}

int run_sign(const SignOptions& options)
{
    // The trusted comment takes up a single line of a minisign signature file, so a line break
    // inside it would spoil the format.
    if (options.trusted_comment.find_first_of("\r\n") != std::string::npos)
        return fail("the trusted comment must be one line");
    std::string secret;
    std::string error;
    bool has_password = password(options, secret, error);
    if (!error.empty())
        return fail(error);
    veltorix::signing::SecretKey key;
    bool needs_password = false;
    // A null pointer means that no password was given, which differs from an empty one.
    // needs_password decides whether the message below adds the two ways to give it.
    bool read = key.read(options.secret_key, has_password ? &secret : nullptr, needs_password, error);
    std::fill(secret.begin(), secret.end(), '\0');
    if (!read)
        return fail(error + (needs_password ? " (--password-file or ZEV_MINISIGN_PASSWORD)" : ""));
    std::string data;
    if (!veltorix::signing::read_whole(options.file, data))
        return fail(options.file + ": cannot be read");
    std::string comment = options.trusted_comment;
    // The default has three fields separated by tabs, such as "timestamp:1000", "file:DICO-FR.ZEV"
    // and "hashed". Only the base name goes in, so the directory does not appear in the signature.
    if (comment.empty())
        comment = "timestamp:" + std::to_string(static_cast<long long>(std::time(nullptr))) +
                  "\tfile:" + base_name(options.file) + "\thashed";
    std::string target =
        options.out.empty() ? veltorix::signing::signature_file(options.file) : options.out;
    // Written beside the target and renamed over it: a reader sees the old
    // signature or the new one, never half of one.
    std::string partial = target + ".zev-" + std::to_string(static_cast<unsigned long>(::getpid()));
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << key.sign(data, comment);
        // Closing flushes what is still buffered, so a disk that fills up shows in the test below.
        // Left to the destructor, that error would go unseen and a cut signature would be renamed
        // into place.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return fail(target + ": cannot be written");
        }
    }
    // The temporary name is the target's with a suffix, so both are in the same directory and the
    // rename does not have to cross file systems. On failure the temporary file is removed.
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        return fail(target + ": cannot be written");
    }
    return finish(target + ": signed by key " + veltorix::signing::key_id_text(key.id()) + "\n",
                  kExitOk);
}

}  // namespace

Run declare_sign(CLI::App& command)
{
    auto a = std::make_shared<SignOptions>();
    command.add_option("FILE", a->file, "Dictionary file")->required()->check(kFileName);
    command.add_option("--secret-key", a->secret_key, "minisign secret key file")
        ->required()
        ->type_name("KEY")
        ->check(kFileName);
    command.add_option("--password-file", a->password_file,
                       "The key's password: the file's first line (else ZEV_MINISIGN_PASSWORD)")
        ->type_name("FILE")
        ->check(kFileName);
    command.add_option("--trusted-comment", a->trusted_comment,
                       "The signed comment (default: timestamp, file name, \"hashed\")")
        ->type_name("TEXT");
    command.add_option("-o,--output", a->out, "Write the signature here (default: FILE.minisig)")
        ->type_name("OUT")
        ->check(kFileName);
    set_help(command,
             "Signs FILE as minisign does (Ed25519 of the file's BLAKE2b-512, the trusted\n"
             "comment signed with it); minisign -V and veltorix-fhir --trusted-key verify it.\n"
             "The key is a minisign secret key, unencrypted (minisign -G -W) or encrypted with\n"
             "a password, read from --password-file or the variable ZEV_MINISIGN_PASSWORD.",
             {"zev sign --secret-key ~/.minisign/minisign.key DICO-FR.ZEV"});
    return [a] { return run_sign(*a); };
}

}  // namespace zev
