/*
 * Collects findings under a cap for each kind and turns them into report text. A caller can ask
 * counted() before it builds a finding's text, and calls add() only on false; take() then appends
 * tallies for what was dropped. Separately, Origins maps line numbers back to the text as written,
 * from the positions that skip() records.
 */
#include "checking/finding_list.h"

#include <algorithm>
#include <utility>

#include "checking/maintenance.h"

namespace zev {

void FindingList::add(Finding finding)
{
    ++total_;
    if (info(finding.kind).plural != nullptr && !finding.tally) {
        std::size_t& count = counts_[static_cast<std::size_t>(finding.kind)];
        if (count++ == 0)
            order_.push_back(finding.kind);
        if (count > kKept)
            return;
    }
    kept_.push_back(std::move(finding));
}

// True means the finding is already counted, so an add() after it would count it twice; false
// changes nothing.
bool FindingList::counted(FindingKind kind)
{
    std::size_t& count = counts_[static_cast<std::size_t>(kind)];
    if (info(kind).plural == nullptr || count < kKept)
        return false;
    ++count;
    ++total_;
    return true;
}

std::vector<Finding> FindingList::take()
{
    std::vector<Finding> all = std::move(kept_);
    for (FindingKind kind : order_) {
        std::size_t count = counts_[static_cast<std::size_t>(kind)];
        // With 23 findings of a kind, 20 are kept and the tally says 3 more.
        if (count > kKept)
            all.push_back(Finding{kind, 0,
                                  num(count - kKept) + " more " + info(kind).plural +
                                      " are not listed (" + num(count) + " in all, the first " +
                                      num(kKept) + " above)",
                                  "", true});
    }
    // total_ is not reset, so total() still holds afterwards.
    counts_ = {};
    order_.clear();
    return all;
}

std::size_t Origins::of(std::size_t n) const
{
    if (n > kept_)
        return 0;
    // Line n comes after the lines left out before it in the text written.
    return n + static_cast<std::size_t>(std::upper_bound(after_.begin(), after_.end(), n) -
                                        after_.begin());
}

void Origins::skip(std::size_t number)
{
    // Lines before it kept: number - 1 - after_.size(); the next kept one is
    // the one after them.
    after_.push_back(static_cast<std::uint32_t>(number - after_.size()));
}

std::string finding_text(const Finding& finding)
{
    std::string s = finding.line != 0 ? "line " + num(finding.line) + ": " : std::string();
    s += finding.what;
    if (!finding.todo.empty())
        s += "; " + finding.todo;
    return s;
}

std::string notes_and_warnings(const std::vector<std::string>& notes,
                               const std::vector<Finding>& findings)
{
    std::string s;
    for (const std::string& note : notes)
        s += "note: " + note + "\n";
    for (const Finding& finding : findings)
        s += "warning: " + finding_text(finding) + "\n";
    return s;
}

}  // namespace zev
