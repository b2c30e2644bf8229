// What the service says of itself: GET /metadata (a CapabilityStatement),
// GET /metadata?mode=terminology (TerminologyCapabilities) and GET
// /$versions (the FHIR versions served).
#ifndef VELTORIX_SERVER_METADATA_H
#define VELTORIX_SERVER_METADATA_H

#include "server/call.h"

namespace veltorix_fhir {

HttpResponse metadata(const Call& call);
HttpResponse versions(const Call& call);

}  // namespace veltorix_fhir

#endif
