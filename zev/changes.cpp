/*
 * Diffs two dictionary texts by what a label lookup would answer, not by their raw lines.
 * take_answers files the answered label of each reachable record under its key, compare walks two
 * such sets in step and reports differences through a callback, and count_changes and changes_text
 * reduce those to totals and a message. The Version and Checksum labels are taken separately, and
 * compare leaves their records out.
 */
#include "changes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "answering.h"
#include "dictionary/charset.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "session.h"

namespace zev {

namespace {

using veltorix::DirectoryEntry;
using veltorix::Store;

// The label that the lookup of `code` with no qualifiers returns in
// `entry`, or `missing`; `present` says which.
std::string label_of(const DirectoryEntry* entry, const char* code, const char* missing,
                     bool& present)
{
    // Cleared first, so that the early returns below, which hand back a placeholder, report false.
    present = false;
    if (entry == nullptr)
        return "(no G999 table)";
    char label[veltorix::kLineMax];
    std::uint16_t length = 0;
    // A record found with an empty label counts as missing too.
    if (Store::find_label(*entry, code, "", "", label, length) != veltorix::kOk || length == 0)
        return missing;
    present = true;
    return label;
}

}  // namespace

void take_answers(const Reading& reading, Answers& answers)
{
    const Store& store = reading.store();
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& entry = store.entry(i);
        if (askable_table(store, entry.table) != &entry)
            continue;   // a later run, or a table that NOM_TABLE does not list
        std::vector<const veltorix::Record*> answering = answering_records(entry);
        std::size_t n = 0;
        // answering runs parallel to the chain, so n must advance with r. A record hidden by an
        // earlier one is filed under its own key with the earlier record's label. Equal keys get
        // equal answers, so it does not matter which repeat is kept.
        for (const veltorix::Record* r = entry.first; r != nullptr; r = r->next, ++n)
            answers.labels.emplace(Key{entry.table, r->code, r->qualifier1, r->qualifier2},
                                   answering[n]->label);
    }
    const DirectoryEntry* information = askable_table(store, veltorix::kInformationTable);
    answers.version = label_of(information, veltorix::kVersionCode, "(no Version record)",
                               answers.has_version);
    answers.checksum = label_of(information, veltorix::kChecksumCode, "(no Checksum record)",
                                answers.has_checksum);
}

namespace {

// The keys that the version and checksum lines stand for.
bool is_version_or_checksum(const Key& key)
{
    // A record with one of these codes but a qualifier is an ordinary record and is compared like
    // the others.
    return key[0] == veltorix::kInformationTable && key[2].empty() && key[3].empty() &&
           (key[1] == veltorix::kVersionCode || key[1] == veltorix::kChecksumCode);
}

}  // namespace

// Merges the two sets in one pass, which relies on both being in ascending key order. With keys A,
// C before and B, C after, A is reported removed, B added, and C is compared by label.
void compare(const Answers& before, const Answers& after, const OnChange& on)
{
    auto b = before.labels.begin();
    auto a = after.labels.begin();
    static const std::string kNone;
    while (b != before.labels.end() || a != after.labels.end()) {
        // The end tests come before the key comparison because an end iterator must not be
        // dereferenced.
        if (a == after.labels.end() || (b != before.labels.end() && b->first < a->first)) {
            if (!is_version_or_checksum(b->first))
                on(Change::kRemoved, b->first, b->second, kNone);
            ++b;
        } else if (b == before.labels.end() || a->first < b->first) {
            if (!is_version_or_checksum(a->first))
                on(Change::kAdded, a->first, kNone, a->second);
            ++a;
        } else {
            if (b->second != a->second && !is_version_or_checksum(a->first))
                on(Change::kChanged, a->first, b->second, a->second);
            ++b;
            ++a;
        }
    }
}

std::string visible(const std::string& s)
{
    std::string utf8 = veltorix::to_utf8(s);
    std::size_t lead = utf8.find_first_not_of(' ');
    // Text of spaces alone counts as leading: three spaces give lead 3 and trail 0, so they are
    // not marked twice.
    if (lead == std::string::npos)
        lead = utf8.size();
    // For two spaces, "ab" and one space, the size is 5 and the last non-space is at 3, so trail
    // is 5 - 1 - 3 = 1.
    std::size_t trail = lead == utf8.size() ? 0 : utf8.size() - 1 - utf8.find_last_not_of(' ');
    if (lead == 0 && trail == 0)
        return utf8;
    std::string out;
    for (std::size_t i = 0; i < lead; ++i)
        out += "\xE2\x90\xA3";
    out += utf8.substr(lead, utf8.size() - lead - trail);
    for (std::size_t i = 0; i < trail; ++i)
        out += "\xE2\x90\xA3";
    return out;
}

Changes count_changes(const Answers& before, const Answers& after)
{
    Changes changes;
    changes.old_version = before.version;
    changes.new_version = after.version;
    compare(before, after, [&](Change change, const Key&, const std::string&, const std::string&) {
        ++(change == Change::kAdded ? changes.added
                                    : change == Change::kRemoved ? changes.removed
                                                                 : changes.changed);
    });
    return changes;
}

std::string changes_text(const Changes& c)
{
    std::string s = "changes, as zev diff counts them: " + std::to_string(c.added) + " added, " +
                    std::to_string(c.removed) + " removed, " + std::to_string(c.changed) +
                    " changed\n";
    // The counts leave out the Version and Checksum records, so a new checksum alone does not
    // bring the warning.
    bool records_changed = c.added + c.removed + c.changed != 0;
    if (c.old_version != c.new_version)
        s += "version: " + veltorix::to_utf8(c.old_version) + " -> " +
             veltorix::to_utf8(c.new_version) + "\n";
    else if (records_changed)
        s += "warning: records changed but the Version label did not (" +
             veltorix::to_utf8(c.new_version) +
             "): applications cannot tell the new dictionary from the old; change it in G999\n";
    return s;
}

}  // namespace zev
