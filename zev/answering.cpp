#include "answering.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zev {

namespace {

using veltorix::Record;
using veltorix::Store;

// A key of strings that cannot hold a NUL, as one string.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {})
{
    std::string key;
    key.reserve(a.size() + b.size() + c.size() + 2);
    key.append(a).append(1, '\0').append(b).append(1, '\0').append(c);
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
    // A stored record matches a key asked for when its code is the key's
    // and each qualifier is the key's or a wildcard: four kinds of records,
    // each indexed by what it must equal, first record kept.
    std::unordered_map<std::string, std::size_t> exact, any_first, any_second, any_both;
    std::vector<const Record*> records;
    records.reserve(entry.count);
    for (const Record* r = entry.first; r != nullptr; r = r->next) {
        std::size_t index = records.size();
        records.push_back(r);
        bool wild1 = matches_any(r->qualifier1), wild2 = matches_any(r->qualifier2);
        if (!wild1 && !wild2)
            exact.emplace(joined(r->code, r->qualifier1, r->qualifier2), index);
        else if (wild1 && !wild2)
            any_first.emplace(joined(r->code, r->qualifier2), index);
        else if (!wild1)
            any_second.emplace(joined(r->code, r->qualifier1), index);
        else
            any_both.emplace(std::string(r->code), index);
    }
    std::vector<const Record*> answers(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = *records[i];
        std::size_t first = i;
        auto earlier = [&](const std::unordered_map<std::string, std::size_t>& kind,
                           const std::string& key) {
            auto found = kind.find(key);
            if (found != kind.end() && found->second < first)
                first = found->second;
        };
        earlier(exact, joined(r.code, r.qualifier1, r.qualifier2));
        earlier(any_first, joined(r.code, r.qualifier2));
        earlier(any_second, joined(r.code, r.qualifier1));
        earlier(any_both, r.code);
        answers[i] = records[first];
    }
    return answers;
}

}  // namespace zev
