// Conditional GETs: every answer read from an edition carries that
// edition's validators, and a client whose copy is current gets 304.
#ifndef VELTORIX_SERVER_CACHING_H
#define VELTORIX_SERVER_CACHING_H

#include <string>

#include "server/edition.h"
#include "server/http_server.h"

namespace veltorix_fhir {

struct Validators {
    std::string etag;            // W/"<the editions' digests>-<software version>"
    std::string last_modified;   // when the edition was loaded, as an HTTP date
};

// The validators of the editions served: every one of them, since a
// request may name any (W/"<digest>.<digest>...-<software version>").
Validators validators_of(const EditionList& editions);

// Whether the request's conditions say that its copy is current: one of
// its If-None-Match tags is ours (compared weakly; "*" is any), or, without
// If-None-Match, If-Modified-Since is no earlier than Last-Modified.
bool not_modified(const HttpRequest& request, const Validators& validators);

// Adds the validators to a 200 answer of a GET or HEAD, or makes it a 304
// when the request's copy is current.
void apply_validators(const HttpRequest& request, const Validators& validators,
                      HttpResponse& response);

}  // namespace veltorix_fhir

#endif
