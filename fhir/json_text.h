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

// Parses `text` into `root`; members whose key `wanted` refuses are skipped,
// whatever they hold (null `wanted`: all kept). False with `error` set, such
// as "line 3, column 14: syntax error while parsing object key - invalid
// literal; last read: '{\n  x'" or "line 1, column 9: the key \"content\"
// twice in one object".
bool parse_json(std::string_view text, const std::function<bool(std::string_view)>& wanted,
                nlohmann::json& root, std::string& error);

// A text for a message: at most `max` characters of it, "..." when cut,
// control characters as \xNN: never more than a line.
std::string excerpt(std::string_view utf8, std::size_t max = 60);

}  // namespace veltorix::fhir

#endif
