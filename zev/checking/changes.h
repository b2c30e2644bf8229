// What changes from one dictionary text to another, as the label query
// sees them: what zev diff prints, and seal and import count.
#ifndef VELTORIX_ZEV_CHANGES_H
#define VELTORIX_ZEV_CHANGES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "checking/reading.h"

namespace zev {

// Table, code, first and second qualifier.
using Key = std::array<std::string, 4>;

// What the label query answers from one text: for every key of a record
// that a query can reach, the label that the lookup of that key returns.
// Kept as the strings of each answer in one block and a few bytes for it,
// in key order: little more than the text, for a dictionary of millions.
struct LabelAnswers {
    struct Entry {
        std::size_t at;           // in strings: the code, the qualifiers and the label, each
                                  // NUL-ended
        std::uint32_t table;      // in tables
        std::uint32_t key_size;   // of the code and the qualifiers, the NULs between them
                                  // included: bytes that sort as the three do
    };
    std::vector<std::string> tables;
    std::string strings;
    std::vector<Entry> entries;   // by table name and key, one for each key
    std::string version, checksum;   // as zev version shows them
    bool has_version = false, has_checksum = false;
};

// The answers of a text read to its end.
void take_label_answers(const Reading& reading, LabelAnswers& answers);

enum class Change { kAdded, kRemoved, kChanged };
using OnChange = std::function<void(Change, const Key&, const std::string& old_label,
                                    const std::string& new_label)>;

// Calls `on` for every record that differs, in key order (the version and
// checksum records aside: they are LabelAnswers' own).
void compare(const LabelAnswers& before, const LabelAnswers& after, const OnChange& on);

// Dictionary bytes as diff prints them: UTF-8, leading and trailing spaces
// shown as U+2423 (an open box), so that a change of spaces alone is seen.
std::string visible(const std::string& s);

struct Changes {
    std::size_t added = 0, removed = 0, changed = 0;
    std::string old_version, new_version;   // the Version labels
};

// Counts what changes from `before` to `after`.
Changes count_changes(const LabelAnswers& before, const LabelAnswers& after);

// The counts, and what the Version label did (a warning when records
// changed but it did not), one line each.
std::string changes_text(const Changes& changes);

}  // namespace zev

#endif
