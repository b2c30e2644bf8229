/*
 * Small helpers for answering a call: choosing the edition, building problems and responses, and
 * reading typed parameters. The parameter readers return true with out set, from the text or the
 * fallback, or false with problem set, which failure can turn into the response.
 */
#include "server/call.h"

namespace veltorix_fhir {

const Edition* Call::edition_for(std::string_view version) const
{
    // The pointer does not own the edition.
    return version.empty() ? &edition : Editions::find(editions, version).get();
}

HttpResponse failure(const Problem& problem)
{
    return {problem.status, operation_outcome(problem)};
}

HttpResponse success(const veltorix::fhir::Json& json) { return {200, dump(json)}; }

Problem not_found(std::string message) { return {404, "not-found", std::move(message)}; }
Problem invalid(std::string message) { return {400, "invalid", std::move(message)}; }
Problem missing(const char* name)
{
    return {400, "required", std::string("parameter \"") + name + "\" is missing"};
}

bool count_parameter(const Call& call, const char* name, std::size_t fallback, std::size_t& out,
                     Problem& problem)
{
    const std::string* text = call.parameters.find(name);
    if (text == nullptr) {
        out = fallback;
        return true;
    }
    // Nine digits fit an unsigned long even of 32 bits, so stoul cannot overflow. The digit test
    // also refuses the signs and leading spaces that stoul would accept.
    if (text->empty() || text->size() > 9 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        problem = invalid(std::string("parameter \"") + name + "\" is \"" + *text +
                          "\", not a whole number from 0 to 999999999");
        return false;
    }
    out = std::stoul(*text);
    return true;
}

bool flag_parameter(const Call& call, const char* name, bool fallback, bool& out,
                    Problem& problem)
{
    const std::string* text = call.parameters.find(name);
    if (text == nullptr) {
        out = fallback;
        return true;
    }
    // Only these exact spellings pass; "True" and "1" are refused.
    if (*text != "true" && *text != "false") {
        problem = invalid(std::string("parameter \"") + name + "\" is \"" + *text +
                          "\", not true or false");
        return false;
    }
    out = *text == "true";
    return true;
}

}  // namespace veltorix_fhir
