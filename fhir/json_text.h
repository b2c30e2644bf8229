// JSON text read without trusting it: nesting bounded, a key twice in one
// object refused, members a reader has no use for never built, and every
// error one line that names where it is.
#ifndef VELTORIX_FHIR_JSON_TEXT_H
#define VELTORIX_FHIR_JSON_TEXT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltorix::fhir {

// Deeper than any FHIR resource nests: a release's concepts nest a few
// levels at most.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The tree a reader builds: its objects' members in the order of the text,
// in one block each rather than a node each.
using JsonTree = nlohmann::ordered_json;

// What a reader builds of the text; both null: everything.
struct JsonFilter {
    // Whether a member with this key is built, whatever it holds.
    std::function<bool(const std::string& key)> wanted;
    // Whether an object is kept, once read, given the key it is under (its
    // member's, or its array's: "property" for each object of a list
    // "property": [...]).
    std::function<bool(const std::string& under, const JsonTree& object)> keep_object;
    // The most elements a list under this key may have, read or not: what
    // is built stays within a few times the text's size.
    std::function<std::size_t(const std::string& under)> max_elements;
};

// Parses `text` into `root`, building what `filter` keeps; a list longer
// than it allows stops the parse. False with
// `error` set, such as "line 3, column 14: syntax error while parsing object
// key - invalid literal; last read: '{<U+000A>  x'" or "the key \"content\"
// twice in one object".
bool parse_json(std::string_view text, const JsonFilter& filter, JsonTree& root,
                std::string& error);

// A text for a message: at most `max` characters of it, "..." when cut,
// control characters as \xNN: never more than a line.
std::string excerpt(std::string_view utf8, std::size_t max = 60);

}  // namespace veltorix::fhir

#endif
