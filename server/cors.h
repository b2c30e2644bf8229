// Cross-origin requests: which web pages may call the service from a
// browser. The data is read-only and public, so any origin may by default;
// `--cors ORIGIN...` narrows that to some, `--cors none` sends no CORS
// header at all.
#ifndef VELTORIX_SERVER_CORS_H
#define VELTORIX_SERVER_CORS_H

#include <string>
#include <vector>

#include "server/http_server.h"

namespace veltorix_fhir {

struct CorsPolicy {
    enum class Mode { kAny, kListed, kNone };
    Mode mode = Mode::kAny;
    std::vector<std::string> origins;   // kListed: "https://app.example", lower case
};

// Reads the values given to --cors: "none", "*" (any origin) or origins
// (scheme://host[:port]). False with `error` set when one is not an origin.
bool parse_cors(const std::vector<std::string>& values, CorsPolicy& out, std::string& error);

// Adds the CORS fields that an answer to `request` carries.
void add_cors_headers(const CorsPolicy& policy, const HttpRequest& request,
                      HttpResponse& response);

// The answer to OPTIONS on a route that takes `allowed` (an Allow list): a
// 204 that, for a preflight from an origin let in, says which methods and
// request headers the browser may send. The fields of add_cors_headers are
// added to it as to every answer.
HttpResponse options_answer(const CorsPolicy& policy, const HttpRequest& request,
                            const std::string& allowed);

}  // namespace veltorix_fhir

#endif
