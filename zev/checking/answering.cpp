#include "checking/answering.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zev {

namespace {

using veltorix::Record;
using veltorix::Store;

// A key of strings that cannot hold a NUL, as one string.
std::string joined(std::string_view a, std::string_view b)
{
    std::string key;
    key.reserve(a.size() + b.size() + 1);
    key.append(a).append(1, '\0').append(b);
    return key;
}

}  // namespace

bool matches_any(const char* stored)
{
    std::string other = std::string(stored) + '\x01';
    return Store::qualifier_matches(stored, other.c_str());
}

std::vector<const Record*> answering_records(const veltorix::DirectoryEntry& entry)
{
    std::vector<const Record*> records;
    records.reserve(entry.count);
    for (const Record* r = entry.first; r != nullptr; r = r->next)
        records.push_back(r);
    std::vector<std::uint32_t> positions = answering_positions(entry);
    std::vector<const Record*> answers(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        answers[i] = records[positions[i]];
    return answers;
}

std::vector<std::uint32_t> answering_positions(const veltorix::DirectoryEntry& entry)
{
    std::vector<const Record*> records;
    records.reserve(entry.count);
    for (const Record* r = entry.first; r != nullptr; r = r->next)
        records.push_back(r);
    std::vector<std::uint32_t> answers(records.size());   // each its own, until shown otherwise
    for (std::size_t i = 0; i < answers.size(); ++i)
        answers[i] = static_cast<std::uint32_t>(i);

    // Only a record of the same code can answer for another: the records
    // whose code others have too, in groups of one code, each group in chain
    // order. Each record finds the first of its code in a table of codes.
    std::vector<std::uint32_t> first_of(records.size());
    std::vector<std::uint32_t> count(records.size(), 0);   // by first record
    {
        constexpr std::uint32_t kEmpty = UINT32_MAX;
        std::size_t slots = 16;
        while (slots < 2 * records.size())
            slots *= 2;
        std::vector<std::uint32_t> table(slots, kEmpty);
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::string_view code = records[i]->code;
            std::size_t slot = std::hash<std::string_view>()(code) & (slots - 1);
            while (table[slot] != kEmpty && code != records[table[slot]]->code)
                slot = (slot + 1) & (slots - 1);
            if (table[slot] == kEmpty)
                table[slot] = static_cast<std::uint32_t>(i);
            first_of[i] = table[slot];
            ++count[first_of[i]];
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (count[first_of[i]] > 1)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return first_of[a] < first_of[b]; });
    for (std::size_t start = 0, end = 0; start < order.size(); start = end) {
        end = start + 1;
        while (end < order.size() && first_of[order[end]] == first_of[order[start]])
            ++end;
        if (end - start == 1)
            continue;
        // A stored record matches a key asked for when each qualifier is the
        // key's or a wildcard: four kinds of records, each indexed by what
        // it must equal, first record kept.
        std::unordered_map<std::string, std::size_t> exact, any_first, any_second;
        std::size_t any_both = records.size();
        for (std::size_t k = start; k < end; ++k) {
            const Record& r = *records[order[k]];
            bool wild1 = matches_any(r.qualifier1), wild2 = matches_any(r.qualifier2);
            if (!wild1 && !wild2)
                exact.emplace(joined(r.qualifier1, r.qualifier2), order[k]);
            else if (wild1 && !wild2)
                any_first.emplace(r.qualifier2, order[k]);
            else if (!wild1)
                any_second.emplace(r.qualifier1, order[k]);
            else if (any_both == records.size())
                any_both = order[k];
        }
        for (std::size_t k = start; k < end; ++k) {
            const Record& r = *records[order[k]];
            std::size_t first = order[k];
            auto earlier = [&](const std::unordered_map<std::string, std::size_t>& kind,
                               const std::string& key) {
                auto found = kind.find(key);
                if (found != kind.end() && found->second < first)
                    first = found->second;
            };
            earlier(exact, joined(r.qualifier1, r.qualifier2));
            earlier(any_first, r.qualifier2);
            earlier(any_second, r.qualifier1);
            if (any_both < first)
                first = any_both;
            answers[order[k]] = static_cast<std::uint32_t>(first);
        }
    }
    return answers;
}

}  // namespace zev
