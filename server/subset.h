// _summary and _elements: the part of a resource that a read or a search
// asks for.
#ifndef VELTORIX_SERVER_SUBSET_H
#define VELTORIX_SERVER_SUBSET_H

#include <string>
#include <vector>

#include "fhir/terminology.h"
#include "server/request.h"

namespace veltorix_fhir {

struct Subset {
    enum class Summary { kFalse, kTrue, kText, kData, kCount };
    Summary summary = Summary::kFalse;
    std::vector<std::string> elements;   // _elements; empty: all

    bool whole() const { return summary == Summary::kFalse && elements.empty(); }
};

// Reads _summary and _elements; false with `problem` (400) on a _summary
// that is not one of true, false, text, data, count.
bool parse_subset(const Parameters& parameters, Subset& out, Problem& problem);

// The resource cut to what `subset` asks, marked SUBSETTED when anything
// was left out; a CodeSystem or a ValueSet.
veltorix::fhir::Json apply_subset(veltorix::fhir::Json resource, const Subset& subset);

}  // namespace veltorix_fhir

#endif
