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
    // The next record of the table, dictionary bytes.
    Seen add(std::string_view code, std::string_view qualifier1, std::string_view qualifier2);

private:
    // The earlier records by what they match exactly: code, qualifiers as
    // given or wildcards.
    std::unordered_map<std::string, unsigned> exact_;      // code q1 q2: how many
    std::unordered_set<std::string> any_second_;           // code q1, q2 a wildcard
    std::unordered_set<std::string> any_first_;            // code q2, q1 a wildcard
    std::unordered_set<std::string> any_both_;             // code, both wildcards
};

}  // namespace veltorix::fhir

#endif
