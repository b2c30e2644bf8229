// Value sets over the service's code systems: the value set of a whole
// table, or one given in the request (`valueSet`, `tx-resource`) whose
// compose includes and excludes concepts by list and by the filters a flat
// table allows: `=` on a property, `in`, `regex`, `exists` (and `is-a` on
// the concept, a flat table's concept being its only descendant-or-self).
#ifndef VELTORIX_SERVER_VALUE_SET_COMPOSE_H
#define VELTORIX_SERVER_VALUE_SET_COMPOSE_H

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "server/operation.h"

namespace veltorix_fhir {

// The longest regex pattern taken: the labels and codes it runs on are a
// line at most, and a longer pattern is refused rather than risked.
constexpr std::size_t kMaxPatternBytes = 200;

struct ConceptFilter {
    std::string property;
    std::string op;
    std::string value;
    std::set<std::string> values;            // op "in"
    std::shared_ptr<const std::regex> pattern;   // op "regex"
};

struct ValueSetDefinition;

// One include or exclude of a compose, its code system found: the concepts
// of its system that its list and filters keep and that are in every value
// set it imports; with no system, the concepts in every value set it imports.
struct ComposeRule {
    std::string system;
    std::string version;          // as given; empty: as the pins say
    std::set<std::string> codes;  // a concept list; empty: the filters say
    std::vector<ConceptFilter> filters;
    std::vector<std::shared_ptr<ValueSetDefinition>> imports;   // given as tx-resource
    SystemRef ref;                // the code system it reads, once bound
    bool pinned = false;          // bound to a version asked for: other editions' codes are not members
};

// The versions that parameters pin: system-version (a default),
// force-system-version (whatever the value set says) and
// check-system-version (a mismatch is an error), each "url|version".
struct VersionPins {
    std::map<std::string, std::string> fallback, force, check;
    static VersionPins read(const Call& call);
};

struct ValueSetDefinition {
    std::string url;
    std::string version;
    // What an expansion is added to: a table's ValueSet (held by its
    // edition), or the one given.
    std::shared_ptr<const Json> resource;
    bool inactive = true;     // compose.inactive: hidden records are members
    std::vector<ComposeRule> include;
    std::vector<ComposeRule> exclude;

    // The canonical as a message names it: "url|version" or "url".
    std::string canonical() const { return version.empty() ? url : url + "|" + version; }
    // Finds the code system of every rule; false with `problem` when a system
    // or version is not served, or a version differs from a check.
    bool bind(const Call& call, const VersionPins& pins, Problem& problem);
    // Whether concept `i` of `ref` is a member (once bound).
    bool contains(const SystemRef& ref, std::size_t i) const;
    // The code systems its includes read, imports included, each once, in order.
    std::vector<SystemRef> systems() const;
    // The edition of `system` that it reads (once bound); null when it reads none.
    const SystemRef* system_ref(std::string_view system) const;
};

// How deep value sets given in the request may import one another.
constexpr std::size_t kMaxImportDepth = 8;

// The value set of a whole table (its ValueSet resource).
ValueSetDefinition whole_table(const CodeSystem& cs, const Edition::Table& table);

// A ValueSet resource given in the request; false with `problem` when its
// compose holds what the service cannot evaluate, or imports itself.
// `importing`: the urls of the value sets that import it, outermost first.
bool read_value_set(const Call& call, const Json& resource, ValueSetDefinition& out,
                    Problem& problem, std::vector<std::string> importing = {});

// A resource given as `tx-resource`: a ValueSet is taken, a CodeSystem (a
// supplement or any other) or anything else refused with `problem`, as is
// `useSupplement`.
bool check_tx_resources(const Call& call, Problem& problem);

// The value set that `url` (with `version`) names: a table's, or a
// tx-resource's. False with `problem` (404) when none is served.
bool find_value_set(const Call& call, std::string_view url, std::string_view version,
                    ValueSetDefinition& out, Problem& problem);

// The value set a ValueSet operation is about: the instance of the path,
// `valueSet`, or `url` (with |version, or valueSetVersion).
bool value_set_asked(const Call& call, ValueSetDefinition& vs, Problem& problem);

}  // namespace veltorix_fhir

#endif
