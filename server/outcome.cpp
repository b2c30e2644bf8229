#include "server/outcome.h"

#include <nlohmann/json.hpp>

namespace veltorix_fhir {

std::string operation_outcome(const Problem& problem)
{
    using Json = nlohmann::ordered_json;
    Json issue;
    issue["severity"] = "error";
    issue["code"] = problem.code;
    if (!problem.message.empty()) {
        issue["details"] = {{"text", problem.message}};
        issue["diagnostics"] = problem.message;
    }
    Json outcome;
    outcome["resourceType"] = "OperationOutcome";
    outcome["issue"] = Json::array({issue});
    // Messages are built from UTF-8 pieces; a stray byte never makes the
    // answer fail.
    return outcome.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace veltorix_fhir
