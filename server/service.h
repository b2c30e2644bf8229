// The FHIR REST interface: what each request gets, from the edition that
// answers when it arrives.
//
//   GET  /metadata                      CapabilityStatement
//   GET  /metadata?mode=terminology     TerminologyCapabilities
//   GET  /CodeSystem[?url=&_id=&version=], /CodeSystem/{id}
//   GET  /ValueSet[?url=&_id=&version=],   /ValueSet/{id}
//   GET|POST /CodeSystem[/{id}]/$lookup         (lookup.cpp)
//   GET|POST /CodeSystem[/{id}]/$validate-code  (validate_code.cpp)
//   GET|POST /ValueSet[/{id}]/$validate-code
//   GET|POST /ValueSet[/{id}]/$expand           (expand.cpp)
//
// Every display is the library's answer for the concept's record; every
// failure is an OperationOutcome. Reads, searches and metadata answer from
// the default edition; the operations from the edition a version names.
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
