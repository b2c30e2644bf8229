/*
 * Diffs two dictionary texts by the labels that lookups answer, in a compact form meant for very
 * large dictionaries. take_label_answers packs keys and labels into one string block with small
 * entries pointing into it, then sorts the entries and drops repeated keys. compare merges two
 * such sorted lists through temporary views and calls back for each difference outside the Version
 * and Checksum records. count_changes and changes_text build totals and a message on top of that,
 * so the merge depends on the order the first step leaves.
 */
#include "checking/changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checking/answering.h"
#include "cli/session.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "programs/charset.h"

namespace zev {

namespace {

using veltorix::DirectoryEntry;
using veltorix::Store;

// The label that the lookup of `code` with no qualifiers returns in
// `entry`, or `missing`; `present` says which.
std::string label_of(const DirectoryEntry* entry, const char* code, const char* missing,
                     bool& present)
{
    // Stays false on both placeholder returns, so a caller need not recognise their wording.
    present = false;
    if (entry == nullptr)
        return "(no G999 table)";
    char label[veltorix::kLineMax];
    std::uint16_t length = 0;
    // An empty label is treated like a lookup that found nothing.
    if (Store::find_label(*entry, code, "", "", label, length) != veltorix::kOk || length == 0)
        return missing;
    present = true;
    return label;
}

}  // namespace

void take_label_answers(const Reading& reading, LabelAnswers& answers)
{
    const Store& store = reading.store();
    using Entry = LabelAnswers::Entry;
    // Room for them all at once: none of a vector's doubling. A record's
    // answer is its own label but for a hidden record's, which the room
    // taken for its own stands for.
    std::size_t records = 0, bytes = 0;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& entry = store.entry(i);
        if (askable_table(store, entry.table) != &entry)
            continue;
        records += entry.count;
        // The 4 is for the NULs that end the code, the two qualifiers and the label. This pass
        // must skip the same runs as the one below, or the room reserved would not fit what is
        // stored.
        for (const veltorix::Record* r = entry.first; r != nullptr; r = r->next)
            bytes += std::strlen(r->code) + std::strlen(r->qualifier1) +
                     std::strlen(r->qualifier2) + std::strlen(r->label) + 4;
    }
    answers.entries.reserve(answers.entries.size() + records);
    answers.strings.reserve(answers.strings.size() + bytes);
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& entry = store.entry(i);
        if (askable_table(store, entry.table) != &entry)
            continue;   // a later run, or a table that NOM_TABLE does not list
        auto table = static_cast<std::uint32_t>(answers.tables.size());
        answers.tables.emplace_back(entry.table);
        std::vector<const veltorix::Record*> answering = answering_records(entry);
        std::size_t n = 0;
        for (const veltorix::Record* r = entry.first; r != nullptr; r = r->next, ++n) {
            std::string& s = answers.strings;
            // An offset rather than a pointer: an answering label can be longer than the record's
            // own, so the block may still grow and move.
            std::size_t at = s.size();
            s.append(r->code).append(1, '\0').append(r->qualifier1).append(1, '\0');
            s.append(r->qualifier2);
            // Code "12", first qualifier "A" and an empty second one give 2 + 1 + 1 + 1 + 0 = 5.
            // The NUL after the key is not counted, so the label starts at at + 6.
            auto key_size = static_cast<std::uint32_t>(s.size() - at);
            s.append(1, '\0').append(answering[n]->label).append(1, '\0');
            answers.entries.push_back(Entry{at, table, key_size});
        }
    }
    // In order of table name, then key; of a key repeated, the first record.
    std::vector<std::uint32_t> rank(answers.tables.size());
    {
        // Sorts table indices by name, then inverts the result so that entries compare by number
        // instead of by string. Tables T3, T1, T2 give by_name 1, 2, 0 and rank 2, 0, 1.
        std::vector<std::uint32_t> by_name(answers.tables.size());
        for (std::size_t t = 0; t < by_name.size(); ++t)
            by_name[t] = static_cast<std::uint32_t>(t);
        std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) {
            return answers.tables[a] < answers.tables[b];
        });
        for (std::size_t k = 0; k < by_name.size(); ++k)
            rank[by_name[k]] = static_cast<std::uint32_t>(k);
    }
    // NUL sorts below any other byte, so comparing the joined bytes orders by code, then first
    // qualifier, then second: code "A" comes before "AB" whatever qualifiers follow.
    auto key = [&](const Entry& e) { return std::string_view(answers.strings).substr(e.at, e.key_size); };
    // The sort must be stable: equal keys stay in chain order, and unique then keeps the first of
    // them.
    std::stable_sort(answers.entries.begin(), answers.entries.end(),
                     [&](const Entry& a, const Entry& b) {
                         return rank[a.table] != rank[b.table] ? rank[a.table] < rank[b.table]
                                                               : key(a) < key(b);
                     });
    // unique compares neighbours, so it needs the sort above. The strings of dropped entries stay
    // in the block, since other entries hold offsets into it.
    answers.entries.erase(std::unique(answers.entries.begin(), answers.entries.end(),
                                      [&](const Entry& a, const Entry& b) {
                                          return a.table == b.table && key(a) == key(b);
                                      }),
                          answers.entries.end());
    answers.entries.shrink_to_fit();

    const DirectoryEntry* information = askable_table(store, veltorix::kInformationTable);
    answers.version = label_of(information, veltorix::kVersionCode, "(no Version record)",
                               answers.has_version);
    answers.checksum = label_of(information, veltorix::kChecksumCode, "(no Checksum record)",
                                answers.has_checksum);
}

namespace {

// An answer's table, code, qualifiers and label.
struct Answer {
    // Views into a LabelAnswers, which must outlive them and stay unmodified meanwhile.
    std::string_view table, key, label;
    std::string_view part(std::size_t i) const   // 0: the code, 1 and 2: the qualifiers
    {
        // Skips i NUL-ended parts. The second qualifier has no NUL inside the key, so find gives
        // npos and substr takes the rest; i must not exceed 2.
        std::string_view rest = key;
        for (; i > 0; --i)
            rest.remove_prefix(rest.find('\0') + 1);
        return rest.substr(0, rest.find('\0'));
    }
};

Answer answer(const LabelAnswers& answers, const LabelAnswers::Entry& e)
{
    std::string_view strings = answers.strings;
    // The label begins one byte past the key's NUL, and its own closing NUL gives the view its
    // length.
    return {answers.tables[e.table], strings.substr(e.at, e.key_size),
            strings.data() + e.at + e.key_size + 1};
}

// Table, then key.
int order(const Answer& a, const Answer& b)
{
    // Must agree with the sort in take_label_answers, or compare would report a key present on
    // both sides as removed and added.
    int c = a.table.compare(b.table);
    return c != 0 ? c : a.key.compare(b.key);
}

// The keys that the version and checksum lines stand for.
bool is_version_or_checksum(const Answer& a)
{
    return a.table == veltorix::kInformationTable && a.part(1).empty() && a.part(2).empty() &&
           (a.part(0) == veltorix::kVersionCode || a.part(0) == veltorix::kChecksumCode);
}

// Copies the views into owned strings, as OnChange takes a Key; compare calls this just for
// differences it reports.
Key key_of(const Answer& a)
{
    return Key{std::string(a.table), std::string(a.part(0)), std::string(a.part(1)),
               std::string(a.part(2))};
}

}  // namespace

void compare(const LabelAnswers& before, const LabelAnswers& after, const OnChange& on)
{
    std::size_t b = 0, a = 0;
    static const std::string kNone;
    while (b < before.entries.size() || a < after.entries.size()) {
        // The side that has run out gets an empty Answer, which the end tests in the choice of c
        // keep from being compared.
        Answer old_one = b < before.entries.size() ? answer(before, before.entries[b]) : Answer{};
        Answer new_one = a < after.entries.size() ? answer(after, after.entries[a]) : Answer{};
        // Negative means the key is on the old side alone, positive on the new side alone, 0 on
        // both. The loop condition ensures that at least one side has an entry left.
        int c = a == after.entries.size() ? -1 : b == before.entries.size() ? 1 : order(old_one, new_one);
        if (c < 0) {
            if (!is_version_or_checksum(old_one))
                on(Change::kRemoved, key_of(old_one), std::string(old_one.label), kNone);
            ++b;
        } else if (c > 0) {
            if (!is_version_or_checksum(new_one))
                on(Change::kAdded, key_of(new_one), kNone, std::string(new_one.label));
            ++a;
        } else {
            if (old_one.label != new_one.label && !is_version_or_checksum(new_one))
                on(Change::kChanged, key_of(new_one), std::string(old_one.label),
                   std::string(new_one.label));
            ++b;
            ++a;
        }
    }
}

std::string visible(const std::string& s)
{
    // Converted before the search, which works on bytes: in UTF-8 a space is a single byte that
    // cannot occur inside a longer sequence.
    std::string utf8 = veltorix::to_utf8(s);
    std::size_t lead = utf8.find_first_not_of(' ');
    if (lead == std::string::npos)
        lead = utf8.size();
    // The last non-space exists here, as text of spaces alone has gone wholly to lead. "a" and two
    // spaces give 3 - 1 - 0 = 2.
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

Changes count_changes(const LabelAnswers& before, const LabelAnswers& after)
{
    Changes changes;
    changes.old_version = before.version;
    changes.new_version = after.version;
    // The labels and key are ignored; the kind of change alone picks the counter.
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
    bool records_changed = c.added + c.removed + c.changed != 0;
    // The strings compared may be placeholders, so losing the G999 table shows as a version change
    // to "(no G999 table)".
    if (c.old_version != c.new_version)
        s += "version: " + veltorix::to_utf8(c.old_version) + " -> " +
             veltorix::to_utf8(c.new_version) + "\n";
    else if (records_changed)
        s += "warning: records changed but the Version label did not (" +
             veltorix::to_utf8(c.new_version) +
             "): applications cannot tell the new dictionary from the old; change it in G999 "
             "(--version-label TEXT)\n";
    return s;
}

}  // namespace zev
