// Which records of a table no lookup reaches, and each record's rank among
// those with its code and qualifiers, found in one pass over the table in
// order: what the CodeSystem marks inactive and what a release's concept
// codes must agree with.
//
// A lookup answers the first record whose code is the one asked for and
// whose qualifiers each match the one asked for: equal to it, or beginning
// with "*" (a wildcard, matching any). A record is hidden when an earlier
// record matches its own code and qualifiers.
#ifndef VELTORIX_FHIR_HIDING_H
#define VELTORIX_FHIR_HIDING_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace veltorix::fhir {

class Hiding {
public:
    struct Seen {
        bool hidden = false;
        unsigned rank = 1;   // 1 for the first record with these three
    };
    // Room for `records` records.
    void reserve(std::size_t records) { exact_.reserve(records); }
    // The next record of the table, dictionary bytes.
    Seen add(std::string_view code, std::string_view qualifier1, std::string_view qualifier2);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;
    // The key of strings joined by a byte that no stored string holds, in
    // a buffer kept from one record to the next.
    std::string_view key(std::string_view a, std::string_view b, std::string_view c = {});

    // The earlier records by what they match exactly: code, qualifiers as
    // given or wildcards.
    std::unordered_map<std::string, unsigned, Hash, std::equal_to<>> exact_;   // code q1 q2: how many
    Set any_second_;   // code q1, q2 a wildcard
    Set any_first_;    // code q2, q1 a wildcard
    Set any_both_;     // code, both wildcards
    std::string key_;
};

}  // namespace veltorix::fhir

#endif
