// Read: GET CodeSystem/{id}, GET ValueSet/{id}, whole or cut by _summary
// and _elements.
#ifndef VELTORIX_SERVER_READ_H
#define VELTORIX_SERVER_READ_H

#include "server/call.h"

namespace veltorix_fhir {

HttpResponse read(const Call& call);

}  // namespace veltorix_fhir

#endif
