// The FHIR REST interface: what each request gets, from the edition that
// answers when it arrives.
//
//   GET  /metadata                      CapabilityStatement
//   GET  /metadata?mode=terminology     TerminologyCapabilities
//   GET  /CodeSystem[?url=&_id=&version=], /CodeSystem/{id}
//   GET  /ValueSet[?url=&_id=&version=],   /ValueSet/{id}
//   GET|POST /CodeSystem[/{id}]/$lookup         system, code, version, property
//   GET|POST /CodeSystem[/{id}]/$validate-code  url or system, code, version, display
//   GET|POST /ValueSet[/{id}]/$expand           url, filter, offset, count
//
// Every display is the library's answer for the concept's record; every
// failure is an OperationOutcome.
#ifndef VELTORIX_SERVER_SERVICE_H
#define VELTORIX_SERVER_SERVICE_H

#include <string>

#include "server/edition.h"
#include "server/http_server.h"

namespace veltorix_fhir {

class Service {
public:
    explicit Service(const Editions& editions) : editions_(editions) {}

    HttpResponse handle(const HttpRequest& request) const;

private:
    const Editions& editions_;
};

}  // namespace veltorix_fhir

#endif
