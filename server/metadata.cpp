/*
 * Builds the service's statements about itself from the request's Call, so they follow the
 * editions loaded at that moment. One entry point picks a statement by the mode parameter; both
 * statements start from the same heading and add software and implementation. Operations and
 * search parameters come from the shared served_operations() and search_parameters() lists, and
 * code systems from the editions themselves. The expansion parameters are instead listed by hand
 * here, and must be kept in step with what $expand does. Nothing is cached: each request builds
 * its JSON anew.
 */
#include "server/metadata.h"

#include <nlohmann/json.hpp>

#include "include/veltorix.h"
#include "server/search.h"

#ifndef VELTORIX_RELEASE_DATE
#error "VELTORIX_RELEASE_DATE (YYYY-MM-DD) is set by the build"
#endif

namespace veltorix_fhir {

namespace {

using veltorix::fhir::CodeSystem;
using veltorix::fhir::Json;

constexpr const char* kName = "VeltorixFhir";
constexpr const char* kTitle = "VELTORIX FHIR terminology service";
constexpr const char* kPublisher = "Equipe VELTORIX";
constexpr const char* kFeature =
    "http://hl7.org/fhir/uv/application-feature/StructureDefinition/feature";
// The release of the ecosystem's test cases that the tests adapt.
constexpr const char* kTestVersion = "1.9.0";

// The $expand parameters that the expansion honours.
const char* const kExpansionParameters[] = {
    "url", "valueSet", "valueSetVersion", "tx-resource", "filter", "count", "offset",
    "activeOnly", "includeDesignations", "designation", "includeDefinition", "excludeNested",
    "displayLanguage", "property", "system-version", "check-system-version",
    "force-system-version", "exclude-system"};

// The feature is an extension holding two nested ones: which feature it is, and its value. The
// caller passes the second whole, since the value's key depends on its type (valueCode,
// valueBoolean).
Json feature(const char* definition, Json value)
{
    return {{"url", kFeature},
            {"extension", Json::array({{{"url", "definition"}, {"valueCanonical", definition}},
                                       value})}};
}

// TerminologyCapabilities has no releaseDate in R4.
Json software(bool release_date)
{
    Json j = {{"name", "veltorix-fhir"}, {"version", VELTORIX_VERSION}};
    if (release_date)
        j["releaseDate"] = VELTORIX_RELEASE_DATE;
    return j;
}

// FHIR requires an implementation element in a statement of kind "instance", which heading()
// declares, so both statements must call this.
Json implementation(const Call& call)
{
    return {{"description", "HLX dictionary of coded nomenclature tables, edition " +
                                call.terminology().version()},
            {"url", call.canonical}};
}

// What both statements open with.
Json heading(const Call& call, const char* type, const std::string& id)
{
    // version is that of the program, while date is the load time of the call's edition, so a
    // reload can change the date with the version unchanged. With canonical C, the url of a
    // CapabilityStatement is C/CapabilityStatement/veltorix-fhir.
    Json j;
    j["resourceType"] = type;
    j["id"] = id;
    j["url"] = call.canonical + "/" + type + "/" + id;
    j["version"] = VELTORIX_VERSION;
    j["name"] = kName;
    j["title"] = kTitle;
    j["status"] = "active";
    j["experimental"] = false;
    j["date"] = call.edition.loaded_at();
    j["publisher"] = kPublisher;
    j["kind"] = "instance";
    return j;
}

// Filters the one list of served operations by where they are called: on CodeSystem, on ValueSet,
// or on the server itself.
Json operations_on(Resource resource)
{
    Json list = Json::array();
    for (const OperationName& served : served_operations())
        if (served.resource == resource)
            list.push_back({{"name", served.name}, {"definition", served.definition}});
    return list;
}

// The tables of `edition` left out of FHIR, for a resource's documentation
// (markdown); empty when none is.
std::string left_out_tables(const Edition& edition)
{
    std::string text;
    // The title goes in only while text is still empty, so two warnings give one title followed by
    // two bullets.
    for (const std::string& warning : edition.warnings())
        text += (text.empty() ? "Tables of the dictionary not served:\n\n" : "") + ("- " + warning + "\n");
    return text;
}

// Both resource types get the same interactions and search parameters; only the type name and the
// operations differ between them.
Json resource_entry(Resource resource, const Edition& edition)
{
    Json search = Json::array();
    for (const SearchParameter& p : search_parameters())
        search.push_back({{"name", p.name}, {"type", p.type}, {"documentation", p.documentation}});
    Json j;
    j["type"] = resource == Resource::kCodeSystem ? "CodeSystem" : "ValueSet";
    j["interaction"] = Json::array({{{"code", "read"}}, {{"code", "search-type"}}});
    j["versioning"] = "no-version";
    j["readHistory"] = false;
    j["searchParam"] = std::move(search);
    j["operation"] = operations_on(resource);
    // Added only when there is something to say, as FHIR does not allow an empty string as a
    // value.
    if (std::string left_out = left_out_tables(edition); !left_out.empty())
        j["documentation"] = left_out;
    return j;
}

Json capability_statement(const Call& call)
{
    Json j = heading(call, "CapabilityStatement", "veltorix-fhir");
    j["extension"] = Json::array(
        {feature("http://hl7.org/fhir/uv/tx-tests/FeatureDefinition/test-version",
                 {{"url", "value"}, {"valueCode", kTestVersion}}),
         feature("http://hl7.org/fhir/uv/tx-ecosystem/FeatureDefinition/CodeSystemAsParameter",
                 {{"url", "value"}, {"valueBoolean", false}})});
    j["instantiates"] = Json::array({"http://hl7.org/fhir/CapabilityStatement/terminology-server"});
    j["software"] = software(true);
    j["implementation"] = implementation(call);
    j["fhirVersion"] = veltorix::fhir::kFhirVersion;
    j["format"] = Json::array({"application/fhir+json", "json"});
    Json security;
    // True for every policy but kNone, whatever origins the policy admits.
    security["cors"] = call.cors.mode != CorsPolicy::Mode::kNone;
    security["service"] = Json::array({{{"text", "None: the data is public and read only"}}});
    security["description"] = "No authentication: the service only reads the dictionary.";
    Json rest;
    rest["mode"] = "server";
    rest["security"] = std::move(security);
    // The documentation of both entries lists the tables left out of the default edition only, not
    // those of other editions.
    rest["resource"] = Json::array({resource_entry(Resource::kCodeSystem, call.edition),
                                    resource_entry(Resource::kValueSet, call.edition)});
    rest["operation"] = operations_on(Resource::kServer);
    j["rest"] = Json::array({std::move(rest)});
    return j;
}

// Gathers the code systems of all editions by url. If two editions hold X at versions 1 and 2, the
// result has one entry for X with both versions, and the one from the call's own edition has
// isDefault.
Json terminology_capabilities(const Call& call)
{
    // Every code system with each version served, the default edition's
    // marked; a table that only an older edition has is listed too.
    Json systems = Json::array();
    // Finds the entry of a url or appends one. The reference points into systems, and a later
    // append may move the elements, so it must be used before the next call.
    auto entry_of = [&systems](const std::string& url) -> Json& {
        for (Json& entry : systems)
            if (entry["uri"] == url)
                return entry;
        systems.push_back({{"uri", url}});
        return systems.back();
    };
    for (const auto& edition : call.editions)
        for (const CodeSystem& cs : edition->terminology().code_systems()) {
            Json& entry = entry_of(cs.url);
            // The entry already exists at this point, so a code system without a version is still
            // listed, only with no version array.
            if (cs.version.empty())
                continue;
            Json version = {{"code", cs.version}};
            // Compares addresses, not version labels: call.edition must be the very object that
            // call.editions holds for the mark to appear. Other versions leave isDefault out.
            if (edition.get() == &call.edition)
                version["isDefault"] = true;
            entry["version"].push_back(std::move(version));
        }
    Json parameters = Json::array();
    for (const char* name : kExpansionParameters)
        parameters.push_back({{"name", name}});
    Json j = heading(call, "TerminologyCapabilities", "veltorix-fhir");
    j["software"] = software(false);
    j["implementation"] = implementation(call);
    j["lockedDate"] = false;
    // FHIR JSON has no empty arrays, so the member is left out when no edition has a code system.
    if (!systems.empty())
        j["codeSystem"] = std::move(systems);
    j["expansion"] = {{"hierarchical", false},
                      {"paging", true},
                      {"incomplete", false},
                      {"parameter", std::move(parameters)},
                      {"textFilter",
                       "Matches the displays that hold the filter's text, case and accents "
                       "aside"}};
    // A ValueSet here includes its whole CodeSystem, with no concept list:
    // a search by code looks at every code of its expansion.
    j["codeSearch"] = "all";
    j["validateCode"] = {{"translations", false}};
    return j;
}

}  // namespace

// No mode means full, and normative gets the same statement as full. The comparison is exact, so
// "Full" is refused with a message naming the accepted values.
HttpResponse metadata(const Call& call)
{
    const std::string* mode = call.parameters.find("mode");
    if (mode == nullptr || *mode == "full" || *mode == "normative")
        return success(capability_statement(call));
    if (*mode == "terminology")
        return success(terminology_capabilities(call));
    return failure(invalid("mode \"" + *mode + "\" is not one of full, normative, terminology"));
}

// Takes nothing from the call. The release is the first three characters of the FHIR version
// constant, and stands both as the one version and as the default.
HttpResponse versions(const Call&)
{
    // Only R4 is served: 4.0, as $versions names a release.
    std::string release(veltorix::fhir::kFhirVersion, 3);
    Json j;
    j["resourceType"] = "Parameters";
    j["parameter"] = Json::array({{{"name", "version"}, {"valueCode", release}},
                                  {{"name", "default"}, {"valueCode", release}}});
    return success(j);
}

}  // namespace veltorix_fhir
