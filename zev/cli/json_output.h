// What --format json prints: one JSON value, its keys in the order in
// which they were set (the order the help and the README give).
#ifndef VELTORIX_TOOLS_ZEV_JSON_OUTPUT_H
#define VELTORIX_TOOLS_ZEV_JSON_OUTPUT_H

#include <nlohmann/json.hpp>

#include <string>

namespace zev {

using Json = nlohmann::ordered_json;

// `value` as printed: indented by two spaces, LF-ended, in UTF-8. Bytes of
// a string that are not UTF-8 (a path as the system gave it) become U+FFFD.
std::string json_text(const Json& value);

// Dictionary bytes (ISO 8859-1) as a JSON string, in UTF-8.
Json json_string(const char* bytes);

}  // namespace zev

#endif
