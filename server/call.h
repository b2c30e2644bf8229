// What every request of one kind is given, and the answers that the
// requests share: a resource, or a failure as an OperationOutcome.
#ifndef VELTORIX_SERVER_CALL_H
#define VELTORIX_SERVER_CALL_H

#include <cstddef>
#include <string>

#include "server/cors.h"
#include "server/edition.h"
#include "server/http_server.h"
#include "server/outcome.h"
#include "server/request.h"

namespace veltorix_fhir {

struct Call {
    const Edition& edition;
    const Route& route;
    const Parameters& parameters;
    const std::string& canonical;
    const HttpRequest& request;
    const CorsPolicy& cors;

    const veltorix::fhir::Terminology& terminology() const { return edition.terminology(); }
    std::size_t index_of(const veltorix::fhir::CodeSystem& cs) const
    {
        return static_cast<std::size_t>(&cs - terminology().code_systems().data());
    }
};

inline HttpResponse failure(const Problem& problem)
{
    return {problem.status, operation_outcome(problem)};
}

inline HttpResponse success(const veltorix::fhir::Json& json) { return {200, dump(json)}; }

inline Problem not_found(std::string message) { return {404, "not-found", std::move(message)}; }
inline Problem invalid(std::string message) { return {400, "invalid", std::move(message)}; }

// The value of a non-negative integer parameter, or `fallback` when absent.
inline bool count_parameter(const Call& call, const char* name, std::size_t fallback,
                            std::size_t& out, Problem& problem)
{
    const std::string* text = call.parameters.find(name);
    if (text == nullptr) {
        out = fallback;
        return true;
    }
    if (text->empty() || text->size() > 9 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        problem = invalid(std::string("parameter \"") + name + "\" is \"" + *text +
                          "\", not a whole number from 0 to 999999999");
        return false;
    }
    out = std::stoul(*text);
    return true;
}

}  // namespace veltorix_fhir

#endif
