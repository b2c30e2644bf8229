// What a request asks, read from its raw bytes: the route its path names, its
// parameters (from the query string, or from a FHIR Parameters body), and the
// format it accepts. Nothing here knows the HTTP library or the dictionary,
// so that the fuzzer and the tests drive it directly.
#ifndef VELTORIX_SERVER_REQUEST_H
#define VELTORIX_SERVER_REQUEST_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veltorix_fhir {

// The bounds of a request. A request line and headers longer than
// kMaxHeaderBytes get 431 (414 when the request line alone is longer), a
// body longer than kMaxBodyBytes gets 413.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// A failure that the service answers with an OperationOutcome: the HTTP
// status, the code (from the FHIR IssueType value set) and the
// message (UTF-8).
struct Problem {
    int status;
    std::string code;
    std::string message;
};

// What a path names: kServer is the base itself (its operations).
enum class Resource { kMetadata, kServer, kCodeSystem, kValueSet };
enum class Operation { kNone, kLookup, kValidateCode, kExpand, kVersions };
struct Route {
    Resource resource = Resource::kMetadata;
    std::string id;                           // an instance's id; empty for the type
    Operation operation = Operation::kNone;
    bool search = false;                      // TYPE/_search
};

// An operation served: where, its name in the path (without "$") and its
// definition. The routes and the CapabilityStatement both read this table.
struct OperationName {
    Resource resource;
    Operation operation;
    const char* name;
    const char* definition;
};
const std::vector<OperationName>& served_operations();

// The route of a path ("/CodeSystem/G09", "/ValueSet/$expand"), its
// segments percent-decoded; a Problem (404, or 400 for a malformed escape)
// when it names nothing the service serves.
std::optional<Route> parse_route(std::string_view path, Problem& problem);

// The methods a route takes, as an Allow header lists them.
std::string allowed_methods(const Route& route);

// A request's parameters, in the order given; each once, but "property"
// ($lookup's properties asked for), which may be repeated.
class Parameters {
public:
    // The value of `name` (its first one), or null.
    const std::string* find(std::string_view name) const;
    // Every value of `name`.
    std::vector<std::string> all(std::string_view name) const;
    // Adds a parameter; false when `name` is there already and may not be
    // repeated.
    bool add(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
    std::unordered_set<std::string> names_;   // for add(), in constant time
};

// The parameters of a query string (what follows '?', without it): names
// and values percent-decoded, '+' read as a space. False with `problem` (400)
// when an escape is malformed, a parameter is given twice, or a name or
// value is not UTF-8 or holds a NUL.
bool parse_query(std::string_view query, Parameters& out, Problem& problem);

// The parameters of a FHIR Parameters resource (JSON): each parameter's
// value[x] as text (a Coding's system, version, code and display become
// those parameters). False with `problem` (400) when the body is not JSON,
// not a Parameters resource, or holds a parameter that the operations cannot
// take (a resource, parts, a value of another type), or when a parameter is
// given twice or given both here and in `out` already (from the query).
bool parse_parameters_body(std::string_view body, Parameters& out, Problem& problem);

// Whether a body of this Content-Type is read as FHIR JSON.
bool is_json_content_type(std::string_view content_type);

// Whether a response in FHIR JSON suits the request: `format` is the
// _format parameter (null when absent), `accept` the Accept header (empty
// when absent). False with `problem` (406) otherwise.
bool accepts_json(const std::string* format, std::string_view accept, Problem& problem);

// The value of a hexadecimal digit, or -1.
int hex_digit(char c);

// `s` without the spaces and tabs at its ends (HTTP's optional whitespace).
std::string_view trim_whitespace(std::string_view s);

// Whether `text` is UTF-8 with no NUL.
bool is_clean_utf8(std::string_view text);

}  // namespace veltorix_fhir

#endif
