// $lookup: what the service knows of one concept.
#include <set>

#include "server/operation.h"

namespace veltorix_fhir {

namespace {

// The code system asked about: the instance of the path, or `system`
// (a Coding's, or the parameter), in the edition of `version`.
bool system_asked(const Call& call, const std::string& system, std::string version,
                  SystemRef& out, Problem& problem)
{
    // url starts as the caller's system and is handed to instance_url to be filled or checked
    // against the path; a false return comes with problem already set, so it goes straight back.
    std::string url = system;
    if (!instance_url(call, "system", url, problem))
        return false;
    if (url.empty()) {
        problem = missing("system");
        return false;
    }
    // An unknown url and an unknown version of a known url are told apart, so that the second
    // answer can list the versions that would have worked.
    switch (find_system(call, url, version, out)) {
    case Unknown::kNone:
        return true;
    case Unknown::kSystem:
        problem = not_found("no CodeSystem here has the url \"" + url + "\"");
        return false;
    case Unknown::kVersion:
        problem = not_found("version \"" + version + "\" of " + url +
                            " is not served; versions served: " + versions_served(call, url));
        return false;
    }
    return false;
}

// A stored property holds its value under a typed key. That key is kept as it stands, so the type
// survives: {"code":"parent","valueCode":"A"} gives a part code with parent and a part value with
// A under valueCode.
Json property_parts(const Json& property)
{
    std::string name = property.value("code", "");
    Json parts = Json::array({parameter("code", "valueCode", name)});
    // rfind with position 0 is a prefix test; keys that do not begin with "value" are left out of
    // the answer.
    for (auto field = property.begin(); field != property.end(); ++field)
        if (field.key().rfind("value", 0) == 0)
            parts.push_back(parameter("value", field.key().c_str(), field.value()));
    Json p;
    p["name"] = "property";
    p["part"] = std::move(parts);
    return p;
}

}  // namespace

HttpResponse lookup(const Call& call)
{
    std::string system, code, version;
    // A member missing from the Coding reads as an empty string, which the checks below treat as
    // not given.
    if (const Json* coding = call.complex.find("coding")) {
        system = coding->value("system", "");
        code = coding->value("code", "");
        version = coding->value("version", "");
    }
    // Runs after the Coding, so a separate parameter overrides it field by field: a Coding of S,
    // A, 1 with code=B looks up S, B, 1.
    for (auto [name, out] : {std::pair<const char*, std::string*>{"system", &system},
                             {"code", &code},
                             {"version", &version}})
        if (const std::string* given = call.parameters.find(name))
            *out = *given;
    Problem problem;
    SystemRef ref;
    if (!system_asked(call, system, version, ref, problem))
        return failure(problem);
    // Checked after the system, so a request lacking both is told of the system first.
    if (code.empty())
        return failure(missing("code"));
    const veltorix::fhir::Concept* record = ref.cs->find(code);
    if (record == nullptr)
        return failure(not_found("code \"" + code + "\" is not in CodeSystem " + ref.cs->url +
                                 (ref.version().empty() ? "" : " version " + ref.version())));
    // The concept's position in its table; its display and its properties are both read by this
    // one index.
    std::size_t i = ref.index(*record);
    const Edition::Table& table = ref.table();

    Json out;
    out["resourceType"] = "Parameters";
    // The reference points into out, which gets no further member while list is in use. It starts
    // null and becomes an array at the first push_back.
    Json& list = out["parameter"];
    list.push_back(parameter("name", "valueString", table.name));
    if (!ref.version().empty())
        list.push_back(parameter("version", "valueString", ref.version()));
    list.push_back(parameter("code", "valueCode", record->concept_code));
    list.push_back(parameter("abstract", "valueBoolean", false));
    // A concept with no display gets neither the display nor the designation, rather than empty
    // strings.
    std::string display = ref.display(i);
    if (!display.empty()) {
        list.push_back(parameter("display", "valueString", display));
        Json designation;
        designation["name"] = "designation";
        designation["part"] = Json::array(
            {parameter("language", "valueCode", "fr-FR"),
             parameter("use", "valueCoding",
                       {{"system", "http://terminology.hl7.org/CodeSystem/hl7TermMaintInfra"},
                        {"code", "preferredForLanguage"},
                        {"display", "Preferred For Language"}}),
             parameter("value", "valueString", display)});
        list.push_back(std::move(designation));
    }

    // The properties asked for ("*": all; none asked: all).
    std::vector<std::string> asked = call.parameters.all("property");
    // Repeated names fall together, and "*" wins over names beside it. A name that no property has
    // simply matches nothing.
    std::set<std::string> wanted(asked.begin(), asked.end());
    bool every = wanted.empty() || wanted.count("*") > 0;
    for (const Json& property : table.properties[i])
        if (every || wanted.count(property.value("code", "")) > 0)
            list.push_back(property_parts(property));
    return success(out);
}

}  // namespace veltorix_fhir
