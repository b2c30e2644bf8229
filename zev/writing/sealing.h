// Sealing a dictionary text: what zev seal and zev import share.
#ifndef VELTORIX_ZEV_SEALING_H
#define VELTORIX_ZEV_SEALING_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checking/changes.h"
#include "checking/findings.h"
#include "checking/reading.h"
#include "writing/files.h"

namespace zev {

// What seal and import are asked.
struct SealOptions {
    std::string file;      // the dictionary file (seal) or the tab-separated text (import)
    std::string out;       // seal: "" for in place
    bool force = false;    // written even when records or tables would be unreachable, or
                           // when the file has other names (they keep the old content)
    bool backup = false;   // the file replaced kept as FILE.bak
    std::optional<std::string> version_label;   // UTF-8: G999's new Version label
};

// The help of --force and --backup.
extern const char kForceHelp[];
extern const char kBackupHelp[];
extern const char kVersionLabelHelp[];

// A text made acceptable: length columns rewritten, Checksum lines replaced
// by one at the end.
struct Sealed {
    std::string bytes;
    std::string checksum_label;
    std::size_t rewritten = 0;   // length columns changed
    std::vector<std::size_t> rewritten_lines;   // the first of them, by line number
    std::size_t lines = 0;
    std::vector<std::string> notes;
    std::vector<Finding> findings;   // of the sealed text, numbered as in the text given
    std::optional<LabelAnswers> answers;  // of the sealed text, when asked for
    bool unchanged = false;          // the sealed text is the text given, byte for byte
};

// Seals the text of `input`. False when it cannot be, or when its findings
// leave a record or table unreachable and `force` is not set: every problem
// is then reported on standard error, naming `what`, and `exit_status` set.
// With `answers`, the sealed text's answers are taken too, for the change
// it makes to the dictionary it replaces.
bool seal_text(const std::string& what, const Reading& input, bool force, bool answers,
               Sealed& sealed, int& exit_status);
// The same, letting go of `input`'s store once its records are read, and
// of `input` once the sealed text is made, before that is read: a text of
// millions of lines is then never read twice at once.
bool seal_text(const std::string& what, std::unique_ptr<Reading> input, bool force,
               bool answers, Sealed& sealed, int& exit_status);

// Whether writing to `out` replaces a file: the change made to it is then
// counted.
bool replaces_a_file(const std::string& out);

// Where a sealed text goes.
struct SealTarget {
    SealTarget(std::string to, ReplaceOptions replace, const LabelAnswers* replaced = nullptr)
        : path(std::move(to)), options(replace), old(replaced)
    {
    }
    std::string path;               // "-": standard output
    ReplaceOptions options;
    const LabelAnswers* old = nullptr;   // the answers of the file replaced, when already taken
                                    // (or of the edition given with --against)
    std::string compared;   // what the changes are counted against, when it needs saying
};

// Writes `sealed` to `target` through a new file that the library must
// accept before it replaces the target, and prints `heading`, a summary and,
// when a dictionary is replaced, what changes in it; returns the exit status.
int write_sealed(const SealTarget& target, const Sealed& sealed, const std::string& heading);

}  // namespace zev

#endif
