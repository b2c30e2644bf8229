#include "server/service.h"

#include "dictionary/charset.h"
#include "include/veltorix.h"
#include "server/outcome.h"
#include "server/operation.h"
#include "server/request.h"

namespace veltorix_fhir {

namespace {

constexpr const char* kOperations = "http://hl7.org/fhir/OperationDefinition/";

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
    if (call.route.operation != Operation::kNone)
        return run_operation(call);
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
    ComplexParameters complex;
    if (!parse_query(query, parameters, problem))
        return failure(problem);
    if (!accepts_json(parameters.find("_format"), request.accept, problem))
        return failure(problem);
    if (post) {
        if (!is_json_content_type(request.content_type))
            return failure({415, "not-supported",
                            "the body must be a FHIR Parameters resource in JSON "
                            "(Content-Type: application/fhir+json)"});
        if (!read_operation_body(request.body, parameters, complex, problem))
            return failure(problem);
    }
    EditionList editions = editions_.all();
    if (editions.empty())
        return failure({503, "transient", "no edition of the dictionary is loaded yet"});
    const Edition& edition = *editions.front();
    return dispatch({edition, *route, parameters, edition.terminology().canonical(), editions,
                     complex});
}

}  // namespace veltorix_fhir
