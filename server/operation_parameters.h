// The parameters of an operation that are not plain values: Codings,
// CodeableConcepts and resources (valueSet, tx-resource), read from a FHIR
// Parameters body beside the plain ones. Nothing here knows the HTTP library
// or the dictionary, so that the fuzzer drives it directly.
#ifndef VELTORIX_SERVER_OPERATION_PARAMETERS_H
#define VELTORIX_SERVER_OPERATION_PARAMETERS_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/request.h"

namespace veltorix_fhir {

// Codings, CodeableConcepts and resources, by name, in the order given.
struct ComplexParameters {
    std::vector<std::pair<std::string, nlohmann::ordered_json>> items;

    const nlohmann::ordered_json* find(std::string_view name) const;
    std::vector<const nlohmann::ordered_json*> all(std::string_view name) const;
};

// Reads an operation's FHIR Parameters body: its plain values go to
// `plain` as the query's do (request.h), its Codings, CodeableConcepts and
// resources to `complex`. False with `problem` (400) as
// parse_parameters_body, or when a resource or Coding is malformed.
bool read_operation_body(std::string_view body, Parameters& plain, ComplexParameters& complex,
                         Problem& problem);

}  // namespace veltorix_fhir

#endif
