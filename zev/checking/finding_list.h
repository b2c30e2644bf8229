// A finding of a dictionary text, the list that findings are made into, and
// the line numbers they name.
#ifndef VELTORIX_ZEV_FINDING_LIST_H
#define VELTORIX_ZEV_FINDING_LIST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/finding_kinds.h"

namespace zev {

struct Finding {
    FindingKind kind;
    std::size_t line = 0;      // the line it is about (1 for the first); 0 for none
    std::string what;          // what is wrong
    std::string todo;          // what to do about it; may be empty
    bool tally = false;        // it counts those of its kind that were not listed
    bool unreachable() const { return info(kind).unreachable; }
};

// Findings as they are made: every one counted, the first kKept of each
// kind that has a plural kept (and every tally), so that memory stays
// bounded whatever the input.
class FindingList {
public:
    static constexpr std::size_t kKept = 20;

    void add(Finding finding);
    // Counts a finding of `kind` without its text when as many of that kind
    // are kept as will be, and says so: the caller need not write it.
    bool counted(FindingKind kind);
    // The findings kept, in the order added, then, for each kind of which
    // some were not kept, in the order of their first, a finding that counts
    // those.
    std::vector<Finding> take();
    // How many were added, kept or not.
    std::size_t total() const { return total_; }

private:
    std::size_t total_ = 0;
    std::vector<Finding> kept_;
    std::array<std::size_t, kFindingKindCount> counts_{};
    std::vector<FindingKind> order_;   // the kinds counted, in the order of their first
};

// Line numbers for messages: which line of the text that the maintainer
// wrote each line of the text read is, when the tool left lines out of it
// and added some at its end. Kept as the lines left out: a few bytes for
// the usual text, whatever its size.
class Origins {
public:
    // The number in the text written of line `n` (1 for the first) of the
    // text read; 0 for a line the tool added. Without skip() or end(), n.
    std::size_t of(std::size_t n) const;
    // Line `number` of the text written is left out; called in line order.
    void skip(std::size_t number);
    // The lines of the text read after the first `kept` are the tool's.
    void end(std::size_t kept) { kept_ = kept; }

private:
    // For each line left out, in order: the number in the text read of the
    // first line after it.
    std::vector<std::uint32_t> after_;
    std::size_t kept_ = SIZE_MAX;
};

// "line 12: " or "" for a finding; and the whole finding as one sentence.
std::string finding_text(const Finding& finding);
// The closing lines of a text report: "note: ..." for each note, then
// "warning: ..." for each finding.
std::string notes_and_warnings(const std::vector<std::string>& notes,
                               const std::vector<Finding>& findings);

}  // namespace zev

#endif
