// The FHIR REST interface: what each request gets, from the edition that
// answers when it arrives.
//
//   GET  /metadata                      CapabilityStatement
//   GET  /metadata?mode=terminology     TerminologyCapabilities
//   GET  /$versions                     the FHIR versions served
//   GET  /CodeSystem[?...], POST /CodeSystem/_search, GET /CodeSystem/{id}
//   GET  /ValueSet[?...],   POST /ValueSet/_search,   GET /ValueSet/{id}
//   GET|POST /CodeSystem[/{id}]/$lookup         (lookup.cpp)
//   GET|POST /CodeSystem[/{id}]/$validate-code  (validate_code.cpp)
//   GET|POST /ValueSet[/{id}]/$validate-code
//   GET|POST /ValueSet[/{id}]/$expand           (expand.cpp)
//
// Every display is the library's answer for the concept's record; every
// failure is an OperationOutcome. OPTIONS answers a browser's preflight;
// every answer carries the CORS fields, and a GET of an edition's data its
// ETag and Last-Modified. The operations answer from the edition a version
// names, or the default one.
#ifndef VELTORIX_SERVER_SERVICE_H
#define VELTORIX_SERVER_SERVICE_H

#include <string>

#include "server/cors.h"
#include "server/edition.h"
#include "server/http_server.h"

namespace veltorix_fhir {

class Service {
public:
    explicit Service(const Editions& editions, CorsPolicy cors = {})
        : editions_(editions), cors_(std::move(cors))
    {
    }

    HttpResponse handle(const HttpRequest& request) const;

private:
    HttpResponse answer_to(const HttpRequest& request) const;

    const Editions& editions_;
    CorsPolicy cors_;
};

}  // namespace veltorix_fhir

#endif
