// zev check: whether a dictionary file would be accepted, and if not why;
// what a load accepts but a query would not return as meant.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "checking/findings.h"
#include "checking/maintenance.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "dictionary/platform.h"
#include "programs/status.h"
#include "writing/files.h"
#ifdef VELTORIX_SIGNING
#include "signing/minisign.h"
#endif

namespace zev {

namespace {

using veltorix::Result;

// What check is asked.
struct CheckOptions {
    std::string file;
    bool strict = false;   // not accepted either when a finding leaves something unreachable
    bool json = false;     // the report as JSON
    std::vector<std::string> trusted_keys;   // not accepted either unless signed by one of them
};

// Counts distinct names, not directory entries, because a table split into runs can have several:
// entries G09, G10, G09 make 2 tables.
std::size_t table_count(const veltorix::Store& store)
{
    std::set<std::string> names;
    for (std::size_t e = 0; e < store.directory_count(); ++e)
        names.insert(store.entry(e).table);
    return names.size();
}

// The check's outcome, for either form of report.
struct Verdict {
    // The load status alone. A refused signature does not change it; the two are combined where
    // the exit status and the JSON "accepted" are worked out.
    Result status = veltorix::kOk;
    std::vector<std::string> reasons;
    std::vector<std::string> notes;
    std::vector<Finding> findings;
    // Told only of a text read to its end; null in JSON otherwise.
    bool counted = false;
    // These three stay 0 when the read stops early, so look at `counted` before taking a 0 for a
    // real count.
    std::size_t records = 0;
    std::size_t tables = 0;
    std::uint64_t covered = 0;
    // With --trusted-key: whether the file's signature is a trusted one.
    bool signature_checked = false;
    bool signature_trusted = false;
    std::string signature;   // "by key ID" or why it is refused
};

std::string text_report(const std::string& file, const Verdict& v)
{
    std::string out;
    // The counts need no test of `counted` here, as they are printed only for an accepted file.
    if (v.status == veltorix::kOk)
        out += file + ": accepted\n" + num(v.records) + " lines, " + num(v.tables) +
               " tables, the digest covers the first " + num(v.covered) + " bytes\n";
    else
        out += file + ": not accepted, load status " + veltorix::status_text(v.status) + "\n";
    for (const std::string& reason : v.reasons)
        out += "reason: " + reason + "\n";
    if (v.signature_checked)
        out += std::string("signature: ") + (v.signature_trusted ? "trusted, " : "refused: ") +
               v.signature + "\n";
    return out + notes_and_warnings(v.notes, v.findings);
}

std::string json_report(const std::string& file, const Verdict& v, bool strict_failed)
{
    Json j;
    j["file"] = file;
    // A file that loads with status 0 but whose signature is refused gives false here, with
    // "load_status" still 0.
    j["accepted"] = v.status == veltorix::kOk && (!v.signature_checked || v.signature_trusted);
    j["load_status"] = v.status;
    j["load_status_meaning"] = veltorix::status_meaning(v.status);
    j["lines"] = v.counted ? Json(v.records) : Json(nullptr);
    j["tables"] = v.counted ? Json(v.tables) : Json(nullptr);
    j["covered_bytes"] = v.counted ? Json(v.covered) : Json(nullptr);
    j["reasons"] = v.reasons;
    j["notes"] = v.notes;
    Json warnings = Json::array();
    for (const Finding& f : v.findings) {
        Json w;
        w["line"] = f.line == 0 ? Json(nullptr) : Json(f.line);
        w["message"] = f.what;
        w["todo"] = f.todo;
        w["unreachable"] = f.unreachable();
        warnings.push_back(w);
    }
    j["warnings"] = warnings;
    // Kept apart from "accepted": under --strict a file can be accepted and still fail, with exit
    // status 1.
    j["strict_failed"] = strict_failed;
    // The two signature keys are absent, not null, when no trusted key was given.
    if (v.signature_checked) {
        j["signature_trusted"] = v.signature_trusted;
        j["signature"] = v.signature;
    }
    return json_text(j);
}

// Gathers everything into one Verdict before anything is reported, so that the text and JSON forms
// tell the same outcome. The order matters at two points: the reasons depend on `counted`, and the
// strict test needs the findings.
int run_check(const CheckOptions& options)
{
    const std::string& file = options.file;
    std::unique_ptr<Reading> reading;
    // The message is already written when this fails. The status is the one for bad usage, so that
    // an unreadable file is not confused with a file that was read and refused.
    if (!read_or_report(file, reading))
        return kExitUsage;
    Verdict v;
    v.status = reading->status();
    // Being read to the end is not being accepted: a file whose digest does not match is read
    // whole, so its lines and tables are still counted.
    v.counted = reading->end() == veltorix::kEndOfText;
    if (v.counted) {
        v.records = reading->record_count();
        v.tables = table_count(reading->store());
        v.covered = reading->covered();
    }
    // A read that stopped is explained by the place where it stopped, a digest mismatch by
    // comparing what was sealed with what is there. Other refusals get their reason from the
    // fallback below.
    if (!v.counted)
        v.reasons = stop_reasons(*reading);
    else if (v.status == veltorix::kDigestMismatch)
        v.reasons = digest_reasons(*reading);
    // Makes sure that a refusal carries at least one reason, even when the functions above found
    // nothing to say.
    if (v.status != veltorix::kOk && v.reasons.empty())
        v.reasons.push_back(veltorix::status_meaning(v.status));
    // Only a note: the content is judged all the same, and the exit status does not change.
    if (!reading->regular())
        v.notes.push_back(input_name(file) +
                          " is not a regular file: at the dictionary's path, the library would not "
                          "open it (load status 2)");
    // Findings are about the text as a whole, so a read that stopped gets none, and --strict then
    // has nothing to add to the refusal.
    if (reading->end() == veltorix::kEndOfText)
        v.findings = findings(*reading);

    bool strict_failed = false;
    // One unreachable record or table is enough. Findings of other kinds, and all findings without
    // --strict, remain warnings that leave the exit status alone.
    if (options.strict)
        for (const Finding& f : v.findings)
            strict_failed = strict_failed || f.unreachable();
#ifdef VELTORIX_SIGNING
    // Without VELTORIX_SIGNING this step is not built, `signature_checked` stays false, and the
    // load status and --strict alone decide.
    if (!options.trusted_keys.empty()) {
        std::vector<veltorix::signing::PublicKey> keys(options.trusted_keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::string error;
            // One key that cannot be read ends the command before any verification, even when the
            // other keys are good.
            if (!veltorix::signing::read_public_key(options.trusted_keys[i], keys[i], error))
                return finish("zev check: --trusted-key " + error + "\n", kExitUsage);
        }
        veltorix::signing::Verdict signature = veltorix::signing::verify_file(file, keys);
        v.signature_checked = true;
        v.signature_trusted = signature.trusted;
        v.signature = signature.trusted ? "by key " + signature.key_id : signature.reason;
    }
#endif
    bool accepted = v.status == veltorix::kOk && (!v.signature_checked || v.signature_trusted);
    std::string shown_name = input_name(file);
    std::string out = options.json ? json_report(shown_name, v, strict_failed)
                                   : text_report(shown_name, v);
    // For example, load status 0 with one unreachable record gives 0, but 1 with --strict; a
    // refused signature gives 1 either way.
    return finish(out, accepted && !strict_failed ? kExitOk : kExitNotFound);
}

}  // namespace

// The options are bound to the fields of `a` now, filled by the parse, and read only when the
// returned function runs. Shared ownership keeps them alive until then, after this function has
// returned.
Run declare_check(CLI::App& command)
{
    auto a = std::make_shared<CheckOptions>();
    add_input(command, "FILE", a->file, "Dictionary file");
    command.add_flag("--strict", a->strict,
                     "Not accepted either when a warning names a record or table that no "
                     "query finds");
#ifdef VELTORIX_SIGNING
    command.add_option("--trusted-key", a->trusted_keys,
                       "Not accepted either unless FILE.minisig is a valid signature by this minisign "
                       "public key (its text or its file; repeatable)")
        ->type_name("KEY");
#endif
    // This text lists the keys that json_report() writes; a key added or renamed there has to be
    // changed here too.
    add_format_option(command, a->json,
                      "file, accepted, load_status, load_status_meaning,\n"
                      "lines, tables, covered_bytes, reasons and notes (lists of texts), warnings (a\n"
                      "list of objects with line, null when the finding has none, message, todo and\n"
                      "unreachable), strict_failed; with --trusted-key,\n"
                      "signature_trusted and signature (by which key, or why refused).");
    set_help(command,
             "The file is read by the library's own load: accepted means load status 0.\n"
             "Otherwise the reasons say which line or record is at fault; when only the\n"
             "digest fails, whether the file was edited since it was sealed (run zev seal)\n"
             "or only its line ends or a byte order mark changed. Warnings name\n"
             "what a load accepts but no query would return as meant, each with its line\n"
             "and what to do: a blank or short line, a table split into runs, a table\n"
             "NOM_TABLE or NOM_CHAMP does not list, a code hidden by an earlier line, a\n"
             "trailing space in a table name or code, a Checksum line other than the last,\n"
             "mixed line ends, a length column that disagrees with its label, a missing\n"
             "Version record, a byte order mark. With --strict, those that leave a record\n"
             "or table unreachable make the exit status 1.",
             {"zev check DICO-FR.ZEV", "zev check --strict --format json DICO-FR.ZEV"});
    return [a] { return run_check(*a); };
}

}  // namespace zev
