// What the terminology operations ($lookup, $validate-code, $expand) share:
// the request as they read it, the answers they build, and how a code
// system and its edition are found from what the request names.
#ifndef VELTORIX_SERVER_OPERATION_H
#define VELTORIX_SERVER_OPERATION_H

#include <string>
#include <string_view>
#include <vector>

#include "fhir/terminology.h"
#include "server/call.h"
#include "server/edition.h"

namespace veltorix_fhir {

using veltorix::fhir::CodeSystem;
using veltorix::fhir::Json;

// A Parameters parameter {"name": name, type: value}.
Json parameter(const char* name, const char* type, Json value);

// The type of a parameter that holds a canonical: `type` (valueUri,
// valueCanonical), or valueString for a text with white space, which a uri
// cannot hold (a version label: "Version : 01.07 - ...").
const char* uri_type(const std::string& text, const char* type = "valueUri");

// "url|version" split at its last "|"; `version` empty when there is none.
void split_canonical(std::string_view canonical, std::string& url, std::string& version);

// One issue of an OperationOutcome that an answer carries: `code` from the
// FHIR IssueType value set, `type` from the ecosystem's tx-issue-type code
// system, `expression` where in the request it is.
struct Issue {
    std::string severity;   // error, warning, information
    std::string code;
    std::string type;
    std::string text;
    std::string expression;
};
Json outcome_of(const std::vector<Issue>& issues);

// A code system of an edition: where a concept's answers come from.
struct SystemRef {
    const Edition* edition = nullptr;
    const CodeSystem* cs = nullptr;

    const Edition::Table& table() const { return edition->table(Call::index_in(*edition, *cs)); }
    std::size_t index(const veltorix::fhir::Concept& c) const
    {
        return static_cast<std::size_t>(&c - cs->concepts.data());
    }
    // The display of a concept, the same in every answer (Concept::display).
    const std::string& display(std::size_t i) const { return cs->concepts[i].display; }
    // Its version as CodeSystem.version gives it.
    const std::string& version() const { return cs->version; }
};

// On an instance (/CodeSystem/G09/...): `url` becomes its url (its
// ValueSet's on a ValueSet), false with `problem` when it is not served
// (404) or when `url` was given as another one (400, naming `parameter`).
// On the type, `url` is left as it is.
bool instance_url(const Call& call, const char* parameter, std::string& url, Problem& problem);

// Why a code system was not found.
enum class Unknown { kNone, kSystem, kVersion };

// The CodeSystem of `url` in the edition of `version` (the default edition
// when empty).
Unknown find_system(const Call& call, std::string_view url, std::string_view version,
                    SystemRef& out);

// The versions of `url` served, as a message lists them ("01.07, 01.06").
std::string versions_served(const Call& call, std::string_view url);

// The language the displays are asked in: the displayLanguage parameter,
// or without it the language an Accept-Language header prefers most (its
// first of the highest weight, "*" aside); empty when neither says.
std::string display_language(const Call& call);

// Whether a displayLanguage (or Accept-Language) names French, what the
// dictionary's labels are in; true when empty.
bool is_french(std::string_view language);

HttpResponse lookup(const Call& call);
HttpResponse validate_code(const Call& call);
HttpResponse expand(const Call& call);

// The operation of the call's route. A resource given in the request whose
// parts have another JSON type than FHIR gives them is a 400.
HttpResponse run_operation(const Call& call);

}  // namespace veltorix_fhir

#endif
