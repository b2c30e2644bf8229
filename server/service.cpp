/*
 * Takes a request from its target to its answer. answer_to() checks in turn the path, the method,
 * the query and the format wanted, then a POST's body, and returns the failure of the first check
 * that does not pass. Only then does it take the list of editions and let dispatch() choose the
 * handler. handle() wraps all of this, so that failures pass through the CORS step too.
 */
#include "server/service.h"

#include "server/ascii_case.h"
#include "server/caching.h"
#include "server/call.h"
#include "server/metadata.h"
#include "server/operation.h"
#include "server/operation_parameters.h"
#include "server/read.h"
#include "server/request.h"
#include "server/search.h"

namespace veltorix_fhir {

namespace {

// The order matters: an operation may come without an id, and it would be taken for a search, as
// would /metadata, if the id were tested first.
HttpResponse dispatch(const Call& call)
{
    if (call.route.operation == Operation::kVersions)
        return versions(call);
    if (call.route.operation != Operation::kNone)
        return run_operation(call);
    if (call.route.resource == Resource::kMetadata)
        return metadata(call);
    return call.route.id.empty() ? search(call) : read(call);
}

// A form's body (POST TYPE/_search): its parameters, with the query's.
bool read_form(const HttpRequest& request, Parameters& parameters, Problem& problem)
{
    // "application/x-www-form-urlencoded; charset=UTF-8" is cut at the semicolon, and blanks left
    // before it are taken off.
    std::string type = request.content_type.substr(0, request.content_type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (lower_ascii(type) != "application/x-www-form-urlencoded") {
        problem = {415, "not-supported",
                   "a search's body is a form (Content-Type: application/x-www-form-urlencoded)"};
        return false;
    }
    return parse_query(request.body, parameters, problem);
}

}  // namespace

HttpResponse Service::handle(const HttpRequest& request) const
{
    HttpResponse answer = answer_to(request);
    add_cors_headers(cors_, request, answer);
    return answer;
}

HttpResponse Service::answer_to(const HttpRequest& request) const
{
    std::string_view target = request.target;
    std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    Problem problem;
    std::optional<Route> route = parse_route(path, problem);
    if (!route)
        return failure(problem);
    const std::string& method = request.method;
    if (method == "OPTIONS")
        return options_answer(cors_, request, allowed_methods(*route));
    bool post = method == "POST";
    // POST is for a _search path and for operations, $versions apart; /metadata, a read and a bare
    // type path refuse it with 405.
    bool post_taken = route->search || (route->operation != Operation::kNone &&
                                        route->operation != Operation::kVersions);
    if (!(method == "GET" || method == "HEAD" || (post && post_taken))) {
        HttpResponse answer = failure({405, "not-supported",
                                       "method " + method + " is not allowed here (allowed: " +
                                           allowed_methods(*route) + ")"});
        answer.allow = allowed_methods(*route);
        return answer;
    }
    // True for a bare type path as well as for _search. /metadata has neither id nor operation
    // either, so it is ruled out by name.
    bool search = route->search || (route->operation == Operation::kNone && route->id.empty() &&
                                    route->resource != Resource::kMetadata);
    Parameters parameters(search);
    ComplexParameters complex;
    if (!parse_query(query, parameters, problem))
        return failure(problem);
    if (!accepts_json(parameters.find("_format"), request.accept, problem))
        return failure(problem);
    if (post && route->search) {
        if (!read_form(request, parameters, problem))
            return failure(problem);
    } else if (post) {
        if (!is_json_content_type(request.content_type))
            return failure({415, "not-supported",
                            "the body must be a FHIR Parameters resource in JSON "
                            "(Content-Type: application/fhir+json)"});
        if (!read_operation_body(request.body, parameters, complex, problem))
            return failure(problem);
    }
    // Taken once, so that the handler and the validators work from the same list. Its first
    // edition is the default one, and `edition` below refers to it.
    EditionList editions = editions_.all();
    if (editions.empty())
        return failure({503, "transient", "no edition of the dictionary is loaded yet"});
    const Edition& edition = *editions.front();
    HttpResponse answer = dispatch({edition, *route, parameters, edition.terminology().canonical(),
                                    request, cors_, editions, complex});
    // The validators are made from the whole list, not just the default edition, since a search by
    // version reads the others too.
    apply_validators(request, validators_of(editions), answer);
    return answer;
}

}  // namespace veltorix_fhir
