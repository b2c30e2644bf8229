#include "server/service.h"

#include <set>

#include "programs/charset.h"
#include "include/veltorix.h"
#include "server/caching.h"
#include "server/call.h"
#include "server/metadata.h"
#include "server/read.h"
#include "server/search.h"
#include "programs/folding.h"

namespace veltorix_fhir {

namespace {

using veltorix::fhir::CodeSystem;
using veltorix::fhir::Json;

Problem missing(const char* name)
{
    return {400, "required", std::string("parameter \"") + name + "\" is missing"};
}

Json parameter(const char* name, const char* type, Json value)
{
    Json p;
    p["name"] = name;
    p[type] = std::move(value);
    return p;
}

// The version asked for, when one is: the edition's, or 404.
bool version_served(const Call& call, const char* name, const std::string& what, Problem& problem)
{
    const std::string* version = call.parameters.find(name);
    if (version == nullptr || *version == call.terminology().version())
        return true;
    problem = not_found("version \"" + *version + "\" of " + what +
                        " is not served; this service answers version \"" +
                        call.terminology().version() + "\"");
    return false;
}

// The table an operation is about, as a CodeSystem or as its ValueSet: the
// instance of the path, or the one whose url is the first of `names` given;
// `version` names the parameter of the version asked for.
const CodeSystem* table_for(const Call& call, bool value_set,
                            std::initializer_list<const char*> names, const char* version,
                            Problem& problem)
{
    const std::string type = value_set ? "ValueSet" : "CodeSystem";
    auto url_of = [value_set](const CodeSystem& cs) -> const std::string& {
        return value_set ? cs.value_set_url : cs.url;
    };
    const std::string* url = nullptr;
    const char* given = *names.begin();
    for (const char* name : names)
        if ((url = call.parameters.find(name)) != nullptr) {
            given = name;
            break;
        }
    const CodeSystem* cs = nullptr;
    if (!call.route.id.empty()) {
        cs = call.terminology().by_id(call.route.id);
        if (cs == nullptr) {
            problem = not_found(type + "/" + call.route.id + " is not served here");
            return nullptr;
        }
        if (url != nullptr && *url != url_of(*cs)) {
            problem = invalid(std::string("parameter \"") + given + "\" is \"" + *url +
                              "\", not the url of " + type + "/" + cs->id + " (" + url_of(*cs) +
                              ")");
            return nullptr;
        }
    } else {
        if (url == nullptr) {
            problem = missing(given);
            return nullptr;
        }
        if (!value_set)
            cs = call.terminology().by_url(*url);
        else
            for (const CodeSystem& candidate : call.terminology().code_systems())
                if (candidate.value_set_url == *url)
                    cs = &candidate;
        if (cs == nullptr) {
            problem = not_found("no " + type + " here has the url \"" + *url + "\"");
            return nullptr;
        }
    }
    if (!version_served(call, version, url_of(*cs), problem))
        return nullptr;
    return cs;
}

HttpResponse lookup(const Call& call)
{
    Problem problem;
    const CodeSystem* cs = table_for(call, false, {"system"}, "version", problem);
    if (cs == nullptr)
        return failure(problem);
    const std::string* code = call.parameters.find("code");
    if (code == nullptr)
        return failure(missing("code"));
    const veltorix::fhir::Concept* record = cs->find(*code);
    if (record == nullptr)
        return failure(not_found("code \"" + *code + "\" is not in CodeSystem " + cs->url));

    Json out;
    out["resourceType"] = "Parameters";
    Json& list = out["parameter"];
    list.push_back(parameter("name", "valueString", cs->id));
    if (!call.terminology().version().empty())
        list.push_back(parameter("version", "valueString", call.terminology().version()));
    if (!record->display.empty())
        list.push_back(parameter("display", "valueString", record->display));

    std::vector<std::string> asked = call.parameters.all("property");
    std::set<std::string> wanted(asked.begin(), asked.end());
    const Edition::Table& table = call.edition.table(call.index_of(*cs));
    const Json& properties = table.properties[static_cast<std::size_t>(record - cs->concepts.data())];
    for (const Json& property : properties) {
        std::string name = property.value("code", "");
        if (!wanted.empty() && wanted.count(name) == 0)
            continue;
        Json parts = Json::array({parameter("code", "valueCode", name)});
        for (auto field = property.begin(); field != property.end(); ++field)
            if (field.key().rfind("value", 0) == 0)
                parts.push_back(parameter("value", field.key().c_str(), field.value()));
        Json p;
        p["name"] = "property";
        p["part"] = std::move(parts);
        list.push_back(std::move(p));
    }
    return success(out);
}

HttpResponse validate_code(const Call& call)
{
    Problem problem;
    const CodeSystem* cs = table_for(call, false, {"url", "system"}, "version", problem);
    if (cs == nullptr)
        return failure(problem);
    const std::string* code = call.parameters.find("code");
    if (code == nullptr)
        return failure(missing("code"));
    const std::string* display = call.parameters.find("display");

    Json out;
    out["resourceType"] = "Parameters";
    Json& list = out["parameter"];
    const veltorix::fhir::Concept* record = cs->find(*code);
    if (record == nullptr) {
        list.push_back(parameter("result", "valueBoolean", false));
        list.push_back(parameter("message", "valueString",
                                 "code \"" + *code + "\" is not in CodeSystem " + cs->url));
        return success(out);
    }
    const std::string& shown = record->display;
    bool matches = display == nullptr || *display == shown;
    list.push_back(parameter("result", "valueBoolean", matches));
    if (!shown.empty())
        list.push_back(parameter("display", "valueString", shown));
    if (!matches)
        list.push_back(parameter("message", "valueString",
                                 "the display of code \"" + *code + "\" is \"" + shown +
                                     "\", not \"" + *display + "\""));
    return success(out);
}

HttpResponse expand(const Call& call)
{
    Problem problem;
    const CodeSystem* cs = table_for(call, true, {"url"}, "valueSetVersion", problem);
    if (cs == nullptr)
        return failure(problem);
    std::size_t offset = 0;
    std::size_t count = 0;
    if (!count_parameter(call, "offset", 0, offset, problem) ||
        !count_parameter(call, "count", cs->concepts.size(), count, problem))
        return failure(problem);
    const std::string* filter = call.parameters.find("filter");

    const Edition::Table& table = call.edition.table(call.index_of(*cs));
    std::vector<std::size_t> matches;
    if (filter == nullptr || filter->empty()) {
        matches.resize(cs->concepts.size());
        for (std::size_t i = 0; i < matches.size(); ++i)
            matches[i] = i;
    } else {
        // A text with a character that the dictionary has no byte for is in
        // no label.
        std::string bytes;
        veltorix::CharsetError error;
        if (veltorix::from_utf8(*filter, bytes, error)) {
            std::string wanted = veltorix::fold(bytes);
            for (std::size_t i = 0; i < table.folded.size(); ++i)
                if (table.folded[i].find(wanted) != std::string::npos)
                    matches.push_back(i);
        }
    }

    Json contains = Json::array();
    const std::string& version = call.terminology().version();
    for (std::size_t k = offset; k < matches.size() && k - offset < count; ++k) {
        std::size_t i = matches[k];
        Json item;
        item["system"] = cs->url;
        if (!version.empty())
            item["version"] = version;
        item["code"] = cs->concepts[i].concept_code;
        if (!cs->concepts[i].display.empty())
            item["display"] = cs->concepts[i].display;
        contains.push_back(std::move(item));
    }
    Json used = Json::array();
    if (filter != nullptr)
        used.push_back(parameter("filter", "valueString", *filter));
    if (call.parameters.find("offset") != nullptr)
        used.push_back(parameter("offset", "valueInteger", offset));
    if (call.parameters.find("count") != nullptr)
        used.push_back(parameter("count", "valueInteger", count));

    Json out = table.value_set_json;
    Json& expansion = out["expansion"];
    expansion["timestamp"] = now_as_datetime();
    expansion["total"] = matches.size();
    expansion["offset"] = offset;
    if (!used.empty())
        expansion["parameter"] = std::move(used);
    if (!contains.empty())
        expansion["contains"] = std::move(contains);
    return success(out);
}

HttpResponse dispatch(const Call& call)
{
    switch (call.route.operation) {
    case Operation::kLookup:
        return lookup(call);
    case Operation::kValidateCode:
        return validate_code(call);
    case Operation::kExpand:
        return expand(call);
    case Operation::kVersions:
        return versions(call);
    case Operation::kNone:
        break;
    }
    if (call.route.resource == Resource::kMetadata)
        return metadata(call);
    return call.route.id.empty() ? search(call) : read(call);
}

// A form's body (POST TYPE/_search): its parameters, with the query's.
bool read_form(const HttpRequest& request, Parameters& parameters, Problem& problem)
{
    std::string type = request.content_type.substr(0, request.content_type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    for (char& c : type)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (type != "application/x-www-form-urlencoded") {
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
    bool post_taken = route->search || (route->operation != Operation::kNone &&
                                        route->operation != Operation::kVersions);
    if (!(method == "GET" || method == "HEAD" || (post && post_taken))) {
        HttpResponse answer = failure({405, "not-supported",
                                       "method " + method + " is not allowed here (allowed: " +
                                           allowed_methods(*route) + ")"});
        answer.allow = allowed_methods(*route);
        return answer;
    }
    Parameters parameters;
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
        if (!parse_parameters_body(request.body, parameters, problem))
            return failure(problem);
    }
    std::shared_ptr<const Edition> edition = editions_.current();
    HttpResponse answer = dispatch(
        {*edition, *route, parameters, edition->terminology().canonical(), request, cors_});
    apply_validators(request, validators_of(*edition), answer);
    return answer;
}

}  // namespace veltorix_fhir
