// zev seal: a dictionary file made acceptable, in place or to another file.
#include <memory>
#include <string>
#include <utility>

#include "checking/changes.h"
#include "checking/findings.h"
#include "checking/maintenance.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "dictionary/record_reader.h"
#include "writing/files.h"
#include "writing/os.h"
#include "writing/sealing.h"
#include "writing/version_label.h"

namespace zev {

namespace {

// The answers of `file`, the edition the changes are counted from; false,
// with the message written, when it cannot be read to its end.
bool read_edition(const std::string& file, LabelAnswers& answers)
{
    std::unique_ptr<Reading> reading;
    if (!read_or_report(file, reading))
        return false;
    // A reading can stop before the end of the text, and changes counted from part of an edition
    // would be wrong. Each reason for the stop is reported, then the edition is refused.
    if (reading->end() != veltorix::kEndOfText) {
        for (const std::string& reason : stop_reasons(*reading))
            report("--against " + input_name(file) + ": " + reason);
        return false;
    }
    take_label_answers(*reading, answers);
    return true;
}

// Reads the --against edition, then the file to seal, settles what is replaced and what the
// changes are counted from, has seal_text build the result and write_sealed write it. Only
// write_sealed is given the target, so the order of the steps before it decides which refusal is
// met first.
int run_seal(const SealOptions& options, const std::string& against)
{
    // Must live until write_sealed returns, since to.old may point to it. It is filled from the
    // --against edition or, failing that, from the file sealed in place, never from both.
    LabelAnswers old;
    if (!against.empty() && !read_edition(against, old))
        return kExitUsage;
    std::unique_ptr<Reading> reading;
    if (!read_or_report(options.file, reading))
        return kExitUsage;
    // -o naming the file itself is sealing it in place.
    bool in_place = options.out.empty() ||
                    (options.file != "-" && options.out != "-" &&
                     os::same_file(options.file, options.out));
    Sealed sealed;
    int exit_status = kExitOk;
    std::string what = input_name(options.file);
    // Without -o the target is the input's own name, so a FILE of "-" gives a target of "-":
    // in_place is then true but replaces is false, as standard output replaces nothing.
    const std::string& target = options.out.empty() ? options.file : options.out;
    bool replaces = target != "-" && (in_place || replaces_a_file(target));
    SealTarget to{target, {options.force, options.backup}};
    if (!against.empty()) {
        to.old = &old;
        // With --against the changes are counted for every target but standard output, whether or
        // not a file already stands there.
        replaces = target != "-";
        to.compared = "counted from " + input_name(against) + " (--against)";
    } else if (in_place && replaces && reading->end() == veltorix::kEndOfText) {
        // In place, the file read is the one replaced, compared with what it becomes.
        take_label_answers(*reading, old);
        to.old = &old;
        if (reading->status() == veltorix::kDigestMismatch)
            to.compared = "counted from " + what +
                          " as it stood, whose digest failed: it was edited since it was sealed, "
                          "and those edits are not counted; --against OLD counts the changes from "
                          "the previous edition";
    }
    // Has to come after the old answers are taken, because it is given the reading itself and the
    // new label must not count as the old one. It also has to come before the reading is moved
    // away below.
    if (!set_version_label(options.version_label, reading))
        return kExitUsage;
    // The reading is gone after this call. When it returns false, exit_status holds the status to
    // end with.
    if (!seal_text(what, std::move(reading), options.force, replaces, sealed, exit_status))
        return exit_status;
    // Only an in-place run may skip the writing: with another output, even a text that was already
    // sealed must be written there, and text from standard input must still reach standard output.
    if (in_place && options.file != "-" && sealed.unchanged)
        return finish(target + ": already sealed, left as it was\n", kExitOk);
    return write_sealed(to, sealed, (target == "-" ? what : target) + ": sealed, ");
}

}  // namespace

Run declare_seal(CLI::App& command)
{
    auto a = std::make_shared<SealOptions>();
    // Held apart from SealOptions because run_seal takes it as a separate argument. The closure
    // captures both pointers, as the parser writes to both objects after this function has
    // returned.
    auto against = std::make_shared<std::string>();
    add_input(command, "FILE", a->file, "Dictionary file");
    command.add_option("-o,--output", a->out, "Write the sealed file here instead (-: standard output)")
        ->type_name("OUT")
        ->check(kFileName);
    command.add_flag("--force", a->force, kForceHelp);
    command.add_flag("--backup", a->backup, kBackupHelp);
    command.add_option("--version-label", a->version_label, kVersionLabelHelp)->type_name("TEXT");
    command.add_option("--against", *against,
                       "Count the changes from OLD, the previous edition, instead of the file "
                       "replaced")
        ->type_name("OLD")
        ->check(kFileName);
    set_help(command,
             std::string(
                 "Every length column becomes its label's length (an empty one is filled in);\n"
                 "every Checksum line of G999 is dropped and one, with the digest of all the\n"
                 "lines before it, ends the file. The result is written beside the target, loaded\n"
                 "to prove it is accepted, and renamed over the target (a symbolic link stays\n"
                 "one: the file it points to is replaced), keeping its owner, group, permissions,\n"
                 "ACLs and extended attributes (refused when they cannot be kept, and when the\n"
                 "file has other names, unless --force). What the file becomes is counted as\n"
                 "zev diff counts it. Refused, with nothing written and\n"
                 "every line at fault named: a line over ") +
                 std::to_string(veltorix::kLineMax) +
                 " characters, a line whose length\n"
                 "column is missing or not a number; and, unless --force, what check warns of as\n"
                 "unreachable.",
             {"zev seal DICO-FR.ZEV", "zev seal --backup edited.ZEV -o DICO-FR.ZEV",
              "zev seal --against OLD.ZEV --version-label \"Version : 01.08\" DICO-FR.ZEV"});
    return [a, against] { return run_seal(*a, *against); };
}

}  // namespace zev
