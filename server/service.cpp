#include "server/service.h"

#include <set>

#include "dictionary/charset.h"
#include "include/veltorix.h"
#include "server/outcome.h"
#include "server/request.h"
#include "zev/folding.h"

namespace veltorix_fhir {

namespace {

using veltorix::fhir::CodeSystem;
using veltorix::fhir::Json;

constexpr const char* kOperations = "http://hl7.org/fhir/OperationDefinition/";

HttpResponse failure(const Problem& problem)
{
    return {problem.status, operation_outcome(problem), {}};
}

HttpResponse success(const Json& json) { return {200, dump(json), {}}; }

Problem not_found(std::string message) { return {404, "not-found", std::move(message)}; }
Problem invalid(std::string message) { return {400, "invalid", std::move(message)}; }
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

// What every request of one kind is given.
struct Call {
    const Edition& edition;
    const Route& route;
    const Parameters& parameters;
    const std::string& canonical;

    const veltorix::fhir::Terminology& terminology() const { return edition.terminology(); }
    std::size_t index_of(const CodeSystem& cs) const
    {
        return static_cast<std::size_t>(&cs - terminology().code_systems().data());
    }
};

Json software()
{
    return {{"name", "veltorix-fhir"}, {"version", VELTORIX_VERSION}};
}

Json implementation(const Call& call)
{
    return {{"description", "HLX dictionary of coded nomenclature tables, edition " +
                                call.terminology().version()},
            {"url", call.canonical}};
}

Json capability_statement(const Call& call)
{
    auto search_parameters = [] {
        return Json::array({{{"name", "url"}, {"type", "uri"}},
                            {{"name", "_id"}, {"type", "token"}},
                            {{"name", "version"}, {"type", "token"}}});
    };
    auto interactions = [] { return Json::array({{{"code", "read"}}, {{"code", "search-type"}}}); };
    Json code_system = {{"type", "CodeSystem"},
                        {"interaction", interactions()},
                        {"searchParam", search_parameters()},
                        {"operation", Json::array({
                             {{"name", "lookup"},
                              {"definition", std::string(kOperations) + "CodeSystem-lookup"}},
                             {{"name", "validate-code"},
                              {"definition", std::string(kOperations) + "CodeSystem-validate-code"}},
                         })}};
    Json value_set = {{"type", "ValueSet"},
                      {"interaction", interactions()},
                      {"searchParam", search_parameters()},
                      {"operation", Json::array({
                           {{"name", "expand"},
                            {"definition", std::string(kOperations) + "ValueSet-expand"}},
                       })}};
    Json j;
    j["resourceType"] = "CapabilityStatement";
    j["status"] = "active";
    j["date"] = call.edition.loaded_at();
    j["publisher"] = "Equipe VELTORIX";
    j["kind"] = "instance";
    j["instantiates"] = Json::array({"http://hl7.org/fhir/CapabilityStatement/terminology-server"});
    j["software"] = software();
    j["implementation"] = implementation(call);
    j["fhirVersion"] = veltorix::fhir::kFhirVersion;
    j["format"] = Json::array({"application/fhir+json", "json"});
    j["rest"] = Json::array({{{"mode", "server"},
                              {"resource", Json::array({code_system, value_set})}}});
    return j;
}

Json terminology_capabilities(const Call& call)
{
    Json systems = Json::array();
    const std::string& version = call.terminology().version();
    for (const CodeSystem& cs : call.terminology().code_systems()) {
        Json entry = {{"uri", cs.url}};
        if (!version.empty())
            entry["version"] = Json::array({{{"code", version}, {"isDefault", true}}});
        systems.push_back(std::move(entry));
    }
    Json j;
    j["resourceType"] = "TerminologyCapabilities";
    j["status"] = "active";
    j["date"] = call.edition.loaded_at();
    j["publisher"] = "Equipe VELTORIX";
    j["kind"] = "instance";
    j["software"] = software();
    j["implementation"] = implementation(call);
    j["codeSearch"] = "all";
    if (!systems.empty())
        j["codeSystem"] = std::move(systems);
    j["expansion"] = {{"hierarchical", false},
                      {"paging", true},
                      {"incomplete", false},
                      {"textFilter",
                       "Matches the displays that hold the filter's text, case and accents "
                       "aside"}};
    j["validateCode"] = {{"translations", false}};
    return j;
}

HttpResponse metadata(const Call& call)
{
    const std::string* mode = call.parameters.find("mode");
    if (mode == nullptr || *mode == "full" || *mode == "normative")
        return success(capability_statement(call));
    if (*mode == "terminology")
        return success(terminology_capabilities(call));
    return failure(invalid("mode \"" + *mode + "\" is not one of full, normative, terminology"));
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

// The value of a non-negative integer parameter, or `fallback` when absent.
bool count_parameter(const Call& call, const char* name, std::size_t fallback, std::size_t& out,
                     Problem& problem)
{
    const std::string* text = call.parameters.find(name);
    if (text == nullptr) {
        out = fallback;
        return true;
    }
    if (text->empty() || text->size() > 9 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        problem = invalid(std::string("parameter \"") + name + "\" is \"" + *text +
                          "\", not a whole number from 0 to 999999999");
        return false;
    }
    out = std::stoul(*text);
    return true;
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
            std::string wanted = zev::fold(bytes);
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

// A searchset Bundle of the resources that match url, _id and version.
HttpResponse search(const Call& call)
{
    bool code_systems = call.route.resource == Resource::kCodeSystem;
    const std::string* url = call.parameters.find("url");
    const std::string* id = call.parameters.find("_id");
    const std::string* version = call.parameters.find("version");
    std::string entries;
    std::size_t total = 0;
    const std::vector<CodeSystem>& all = call.terminology().code_systems();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CodeSystem& cs = all[i];
        const std::string& resource_url = code_systems ? cs.url : cs.value_set_url;
        if ((url != nullptr && *url != resource_url) || (id != nullptr && *id != cs.id) ||
            (version != nullptr && *version != call.terminology().version()))
            continue;
        const Edition::Table& table = call.edition.table(i);
        if (total++ > 0)
            entries += ',';
        entries += "{\"fullUrl\":" + dump(Json(resource_url)) + ",\"resource\":" +
                   (code_systems ? table.resource : table.value_set) +
                   ",\"search\":{\"mode\":\"match\"}}";
    }
    std::string self = call.canonical + (code_systems ? "/CodeSystem" : "/ValueSet");
    std::string body = "{\"resourceType\":\"Bundle\",\"type\":\"searchset\",\"total\":" +
                       std::to_string(total) +
                       ",\"link\":[{\"relation\":\"self\",\"url\":" + dump(Json(self)) + "}]";
    if (total > 0)
        body += ",\"entry\":[" + entries + "]";
    body += "}";
    return {200, std::move(body), {}};
}

HttpResponse read(const Call& call)
{
    bool code_systems = call.route.resource == Resource::kCodeSystem;
    const CodeSystem* cs = call.terminology().by_id(call.route.id);
    if (cs == nullptr)
        return failure(not_found(std::string(code_systems ? "CodeSystem/" : "ValueSet/") +
                                 call.route.id + " is not served here"));
    const Edition::Table& table = call.edition.table(call.index_of(*cs));
    return {200, code_systems ? table.resource : table.value_set, {}};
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
    case Operation::kNone:
        break;
    }
    if (call.route.resource == Resource::kMetadata)
        return metadata(call);
    return call.route.id.empty() ? search(call) : read(call);
}

}  // namespace

HttpResponse Service::handle(const HttpRequest& request) const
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
    bool post = method == "POST";
    if (!(method == "GET" || method == "HEAD" || (post && route->operation != Operation::kNone))) {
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
    if (post) {
        if (!is_json_content_type(request.content_type))
            return failure({415, "not-supported",
                            "the body must be a FHIR Parameters resource in JSON "
                            "(Content-Type: application/fhir+json)"});
        if (!parse_parameters_body(request.body, parameters, problem))
            return failure(problem);
    }
    std::shared_ptr<const Edition> edition = editions_.current();
    return dispatch({*edition, *route, parameters, edition->terminology().canonical()});
}

}  // namespace veltorix_fhir
