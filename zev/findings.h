// What a reading of a dictionary text finds wrong with it.
//
// Reasons say why a load stopped or why the digest check fails. Findings
// say what a load accepts but an application would stumble on; the ones
// marked `unreachable` leave a record or a table that no query finds as
// meant (or a record loaded unverified): seal and import refuse them and
// check --strict fails on them.
#ifndef VELTORIX_TOOLS_ZEV_FINDINGS_H
#define VELTORIX_TOOLS_ZEV_FINDINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading.h"

namespace zev {

struct Finding {
    std::size_t line = 0;      // the line it is about (1 for the first); 0 for none
    std::string what;          // what is wrong
    std::string todo;          // what to do about it; may be empty
    bool unreachable = false;
    // What kind of finding it is, in the plural ("blank lines"), for the
    // count of those not listed; "" for one that a text has at most once.
    const char* kind = "";
};

// Findings as they are made: every one counted, the first kKept of each
// kind kept, so that memory stays bounded whatever the input.
class FindingList {
public:
    static constexpr std::size_t kKept = 20;

    void add(Finding finding);
    // Counts a finding of `kind` without its text when as many of that kind
    // are kept as will be, and says so: the caller need not write it.
    bool counted(const char* kind, bool unreachable);
    // The findings kept, in the order added, then, for each kind of which
    // some were not kept, a finding that counts those (unreachable when one
    // of them is).
    std::vector<Finding> take();
    // How many were added, kept or not.
    std::size_t total() const { return total_; }

private:
    std::size_t total_ = 0;
    struct Kind {
        const char* name;
        std::size_t count = 0;
        bool unreachable = false;   // among those not kept
    };
    std::vector<Finding> kept_;
    std::vector<Kind> kinds_;   // few: a linear search will do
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

// For a line of `columns` TAB-separated columns, fewer than a line has, and
// runs of spaces where its TABs would stand: "; it has spaces where TABs
// belong..." to end the sentence that names its columns; "" otherwise.
std::string spaces_for_tabs(std::string_view content, std::size_t columns);

// Why the read of `reading` stopped before the end of the text, one
// sentence per line at fault.
std::vector<std::string> stop_reasons(const Reading& reading);

// Why the digest check fails on a text read to its end.
std::vector<std::string> digest_reasons(const Reading& reading);

// What a load of a text read to its end accepts but a query would not
// return as meant, in the order of the text where it can be.
std::vector<Finding> findings(const Reading& reading, const Origins& origins = {});

}  // namespace zev

#endif
