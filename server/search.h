// Search of CodeSystems and ValueSets (GET TYPE?..., POST TYPE/_search with
// a form body): each criterion applied or refused, never ignored in silence.
#ifndef VELTORIX_SERVER_SEARCH_H
#define VELTORIX_SERVER_SEARCH_H

#include <vector>

#include "server/call.h"

namespace veltorix_fhir {

// A search parameter served on both CodeSystem and ValueSet.
struct SearchParameter {
    const char* name;
    const char* type;            // a FHIR SearchParamType
    const char* documentation;
};
const std::vector<SearchParameter>& search_parameters();

// A searchset Bundle of the resources that match. A parameter that is not
// served is left out and reported in an OperationOutcome entry, or refused
// (400) with "Prefer: handling=strict".
HttpResponse search(const Call& call);

}  // namespace veltorix_fhir

#endif
