// Sealing a dictionary text: what zev seal and zev import share.
#ifndef VELTORIX_ZEV_SEALING_H
#define VELTORIX_ZEV_SEALING_H

#include <cstddef>
#include <string>
#include <vector>

#include "findings.h"
#include "reading.h"

namespace zev {

// What seal and import are asked.
struct SealOptions {
    std::string file;      // the dictionary file (seal) or the tab-separated text (import)
    std::string out;       // seal: "" for in place
    bool force = false;    // written even when records or tables would be unreachable
};

// The help of --force.
extern const char kForceHelp[];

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
};

// Seals the text of `input`. False when it cannot be, or when its findings
// leave a record or table unreachable and `force` is not set: every problem
// is then reported on standard error, naming `what`, and `exit_status` set.
bool seal_text(const std::string& what, const Reading& input, bool force, Sealed& sealed,
               int& exit_status);

// Writes `sealed` to `target` ("-": standard output) through a new file that
// the library must accept before it replaces the target, and prints
// `heading` and a summary; returns the exit status.
int write_sealed(const std::string& target, const Sealed& sealed, const std::string& heading);

}  // namespace zev

#endif
