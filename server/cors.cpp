/*
 * Reads the --cors values into a policy and uses it to choose the CORS fields of an answer. Both
 * add_cors_headers and options_answer ask allowed_origin, so a preflight and the request after it
 * get the same decision. options_answer does not write Access-Control-Allow-Origin itself, so a
 * preflight's answer must also pass through add_cors_headers.
 */
#include "server/cors.h"

#include "server/ascii_case.h"

namespace veltorix_fhir {

namespace {

// How long a browser may keep a preflight's answer.
constexpr const char* kPreflightSeconds = "86400";
constexpr const char* kExposed = "ETag, Last-Modified";

bool is_origin(const std::string& text)
{
    std::size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    std::string host = text.substr(colon + 3);
    if (host.empty())
        return false;
    for (char c : host)
        if (c == '/' || c == '?' || c == '#' || c == '@' || c <= ' ' || c == 0x7F)
            return false;
    return true;
}

// Whether a list of header names holds only tokens, so that it may be
// sent back as it came.
bool is_name_list(const std::string& text)
{
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == ',' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

// The Access-Control-Allow-Origin value for this request; empty when none
// goes.
std::string allowed_origin(const CorsPolicy& policy, const HttpRequest& request)
{
    switch (policy.mode) {
    case CorsPolicy::Mode::kNone:
        return {};
    case CorsPolicy::Mode::kAny:
        return "*";
    case CorsPolicy::Mode::kListed:
        break;
    }
    const std::string* origin = request.header("Origin");
    if (origin == nullptr)
        return {};
    // The list was lowered when parsed, so only a copy of the header is lowered here. The header
    // itself goes back as sent, since the browser compares it exactly.
    std::string wanted = lower_ascii(*origin);
    for (const std::string& listed : policy.origins)
        if (listed == wanted)
            return *origin;
    return {};
}

}  // namespace

bool parse_cors(const std::vector<std::string>& values, CorsPolicy& out, std::string& error)
{
    // The reset leaves the mode at kAny, so "*" can return below without setting anything.
    out = {};
    if (values.size() == 1 && values[0] == "none") {
        out.mode = CorsPolicy::Mode::kNone;
        return true;
    }
    if (values.size() == 1 && values[0] == "*")
        return true;
    for (const std::string& value : values) {
        if (!is_origin(value)) {
            error = "--cors: \"" + value +
                    "\" is not an origin (scheme://host[:port], such as https://app.example), "
                    "\"*\" or \"none\"";
            return false;
        }
        out.origins.push_back(lower_ascii(value));
    }
    out.mode = CorsPolicy::Mode::kListed;
    return true;
}

void add_cors_headers(const CorsPolicy& policy, const HttpRequest& request, HttpResponse& response)
{
    // Sent even when the origin is refused or absent: a cache must not give one origin's answer to
    // another.
    if (policy.mode == CorsPolicy::Mode::kListed)
        response.headers.emplace_back("Vary", "Origin");
    std::string origin = allowed_origin(policy, request);
    if (origin.empty())
        return;
    response.headers.emplace_back("Access-Control-Allow-Origin", origin);
    response.headers.emplace_back("Access-Control-Expose-Headers", kExposed);
}

HttpResponse options_answer(const CorsPolicy& policy, const HttpRequest& request,
                            const std::string& allowed)
{
    HttpResponse answer{204};
    answer.allow = allowed;
    // An OPTIONS request without both headers is no preflight and gets just the 204 with its Allow
    // list.
    bool preflight = request.header("Origin") != nullptr &&
                     request.header("Access-Control-Request-Method") != nullptr;
    if (!preflight || allowed_origin(policy, request).empty())
        return answer;
    answer.headers.emplace_back("Access-Control-Allow-Methods", allowed);
    const std::string* asked = request.header("Access-Control-Request-Headers");
    if (asked != nullptr && !asked->empty() && is_name_list(*asked)) {
        answer.headers.emplace_back("Access-Control-Allow-Headers", *asked);
        // The answer now varies with the names asked for, so a cache must keep such answers apart.
        answer.headers.emplace_back("Vary", "Access-Control-Request-Headers");
    }
    answer.headers.emplace_back("Access-Control-Max-Age", kPreflightSeconds);
    return answer;
}

}  // namespace veltorix_fhir
