// What every request of one kind is given, and the answers that the
// requests share: a resource, or a failure as an OperationOutcome.
#ifndef VELTORIX_SERVER_CALL_H
#define VELTORIX_SERVER_CALL_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "server/cors.h"
#include "server/edition.h"
#include "server/http_server.h"
#include "server/operation_parameters.h"
#include "server/outcome.h"
#include "server/request.h"

namespace veltorix_fhir {

struct Call {
    const Edition& edition;   // the default edition
    const Route& route;
    const Parameters& parameters;
    const std::string& canonical;
    const HttpRequest& request;
    const CorsPolicy& cors;
    const EditionList& editions;        // every edition served, the default first
    const ComplexParameters& complex;   // empty but for an operation's POST

    const veltorix::fhir::Terminology& terminology() const { return edition.terminology(); }
    std::size_t index_of(const veltorix::fhir::CodeSystem& cs) const
    {
        return index_in(edition, cs);
    }
    static std::size_t index_in(const Edition& edition, const veltorix::fhir::CodeSystem& cs)
    {
        return static_cast<std::size_t>(&cs - edition.terminology().code_systems().data());
    }
    // What keeps every edition of the call alive, for an answer that reads
    // from them after the call.
    std::shared_ptr<const void> keep_editions() const
    {
        return std::make_shared<const EditionList>(editions);
    }
    // The edition that answers `version` (the default when empty), or null.
    const Edition* edition_for(std::string_view version) const;
};

HttpResponse failure(const Problem& problem);
HttpResponse success(const veltorix::fhir::Json& json);
Problem not_found(std::string message);
Problem invalid(std::string message);
Problem missing(const char* name);

// The value of a non-negative integer parameter, or `fallback` when absent.
bool count_parameter(const Call& call, const char* name, std::size_t fallback, std::size_t& out,
                     Problem& problem);

// A boolean parameter ("true" or "false"), `fallback` when absent.
bool flag_parameter(const Call& call, const char* name, bool fallback, bool& out,
                    Problem& problem);

}  // namespace veltorix_fhir

#endif
