// OperationOutcome: how every failure is answered.
#ifndef VELTORIX_SERVER_OUTCOME_H
#define VELTORIX_SERVER_OUTCOME_H

#include <string>

#include "server/request.h"

namespace veltorix_fhir {

// The OperationOutcome of `problem`, as JSON text: one issue of severity
// "error" with the problem's code and its message as diagnostics.
std::string operation_outcome(const Problem& problem);

}  // namespace veltorix_fhir

#endif
