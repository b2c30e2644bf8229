/*
 * Shared steps of the terminology operations, from picking the handler to building the JSON of an
 * answer. run_operation sends a call to lookup, validate_code or expand by its route, and turns
 * two kinds of exception into 400 answers. For the code system a request means, instance_url
 * settles the url and find_system the edition; they report failure by a Problem or an Unknown
 * rather than by throwing. The helpers keep no state: they read the Call and hand results back by
 * return value or reference.
 */
#include "server/operation.h"

#include <regex>

#include "programs/charset.h"
#include "server/ascii_case.h"
#include "server/outcome.h"

namespace veltorix_fhir {

Json parameter(const char* name, const char* type, Json value)
{
    Json p;
    p["name"] = name;
    p[type] = std::move(value);
    return p;
}

const char* uri_type(const std::string& text, const char* type)
{
    return text.find_first_of(" \t\r\n") == std::string::npos ? type : "valueString";
}

// Without a bar, rfind gives npos and substr(0, npos) keeps the whole text as `url`. "a|b|2" gives
// "a|b" and "2". `canonical` must not view `url` itself, which is overwritten before the version
// is read.
void split_canonical(std::string_view canonical, std::string& url, std::string& version)
{
    std::size_t bar = canonical.rfind('|');
    url = std::string(canonical.substr(0, bar));
    version = bar == std::string_view::npos ? std::string() : std::string(canonical.substr(bar + 1));
}

Json outcome_of(const std::vector<Issue>& issues)
{
    Json list = Json::array();
    for (const Issue& issue : issues) {
        Json item;
        item["severity"] = issue.severity;
        item["code"] = issue.code;
        // A braced list of name and value pairs becomes a JSON object, so the explicit array() is
        // what keeps `coding` a list of one.
        item["details"] = {
            {"coding", Json::array({{{"system",
                                      "http://hl7.org/fhir/tools/CodeSystem/tx-issue-type"},
                                     {"code", issue.type}}})},
            {"text", issue.text}};
        if (!issue.expression.empty()) {
            item["location"] = Json::array({issue.expression});
            item["expression"] = Json::array({issue.expression});
        }
        list.push_back(std::move(item));
    }
    Json outcome;
    outcome["resourceType"] = "OperationOutcome";
    outcome["issue"] = std::move(list);
    return outcome;
}

bool instance_url(const Call& call, const char* parameter, std::string& url, Problem& problem)
{
    if (call.route.id.empty())
        return true;
    bool value_set = call.route.resource == Resource::kValueSet;
    std::string type = value_set ? "ValueSet/" : "CodeSystem/";
    const CodeSystem* cs = call.terminology().by_id(call.route.id);
    if (cs == nullptr) {
        problem = not_found(type + call.route.id + " is not served here");
        return false;
    }
    // The same id names a CodeSystem and its ValueSet, so both kinds of route find `cs` and only
    // the url compared differs.
    const std::string& own = value_set ? cs->value_set_url : cs->url;
    if (!url.empty() && url != own) {
        problem = invalid(std::string("parameter \"") + parameter + "\" is \"" + url +
                          "\", not the url of " + type + cs->id + " (" + own + ")");
        return false;
    }
    url = own;
    return true;
}

Unknown find_system(const Call& call, std::string_view url, std::string_view version,
                    SystemRef& out)
{
    // With no edition for the version, the url is looked up in the call's own terminology, to tell
    // a wrong version from an unknown system. `out` is written only on success.
    const Edition* edition = call.edition_for(version);
    if (edition == nullptr)
        return call.terminology().by_url(url) != nullptr ? Unknown::kVersion : Unknown::kSystem;
    const CodeSystem* cs = edition->terminology().by_url(url);
    if (cs == nullptr)
        return Unknown::kSystem;
    out = {edition, cs};
    return Unknown::kNone;
}

std::string versions_served(const Call& call, std::string_view url)
{
    std::string list;
    for (const auto& e : call.editions) {
        const CodeSystem* cs = e->terminology().by_url(url);
        if (cs == nullptr)
            continue;
        if (!list.empty())
            list += ", ";
        list += cs->version;
    }
    return list;
}

std::string display_language(const Call& call)
{
    if (const std::string* asked = call.parameters.find("displayLanguage"))
        return *asked;
    const std::string* header = call.request.header("Accept-Language");
    if (header == nullptr)
        return {};
    std::string best;
    double best_quality = 0;
    // The strict comparison keeps the first of equal weights, and starting from 0 drops an item of
    // weight 0: "en;q=0.8, fr;q=0.8" gives "en".
    for (const WeightedItem& item : weighted_items(*header))
        if (item.value != "*" && item.quality > best_quality) {
            best = std::string(item.value);
            best_quality = item.quality;
        }
    return best;
}

bool is_french(std::string_view language)
{
    if (language.empty() || language == "*")
        return true;
    // The first tag of a list, its primary language.
    std::string_view first = language.substr(0, language.find_first_of(",;"));
    while (!first.empty() && first.front() == ' ')
        first.remove_prefix(1);
    // "fr-CA, en;q=0.5" is cut to "fr-CA", then to "fr", and passes; "en, fr" is judged by "en"
    // alone and does not.
    std::string primary = lower_ascii(first.substr(0, first.find('-')));
    return primary == "fr" || primary == "*";
}

HttpResponse run_operation(const Call& call)
{
    // Only what is thrown before the operation returns its response is caught here.
    try {
        switch (call.route.operation) {
        case Operation::kLookup:
            return lookup(call);
        case Operation::kValidateCode:
            return validate_code(call);
        case Operation::kExpand:
            return expand(call);
        case Operation::kVersions:
        case Operation::kNone:
            break;
        }
        return failure(not_found("no operation here"));
    } catch (const std::regex_error&) {
        return failure({400, "too-costly", "a regex filter is too costly to run on these values"});
    } catch (const Json::exception& e) {
        // A ValueSet given with a member of the wrong type (a url that is a
        // number, a compose that is a list, ...).
        return failure({400, "structure",
                        std::string("a resource given in the request is malformed: ") + e.what()});
    }
}

}  // namespace veltorix_fhir
