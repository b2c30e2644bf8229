/*
 * Reads _summary and _elements into a Subset and cuts a resource down to it. parse_subset()
 * refuses an unknown _summary; apply_subset() then keeps or drops each member by name and tags the
 * result when something was dropped. Names are compared at the top level only, so a kept member
 * keeps all it holds.
 */
#include "server/subset.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltorix_fhir {

namespace {

using veltorix::fhir::Json;

using Names = std::vector<std::string>;

// Always kept: what names the resource.
const Names kAlways = {"resourceType", "id", "meta", "implicitRules"};

// The elements that R4 marks as part of the summary, and those a resource
// cannot be without.
const Names& summary_elements(const std::string& type)
{
    // Any type but CodeSystem gets the ValueSet list. concept, compose and expansion are in
    // neither list, so _summary=true drops them.
    static const Names code_system = {
        "url",          "identifier",       "version",      "name",          "title",
        "status",       "experimental",     "date",         "publisher",     "contact",
        "useContext",   "jurisdiction",     "caseSensitive", "valueSet",     "hierarchyMeaning",
        "compositional", "versionNeeded",   "content",      "supplements",   "count",
        "filter",       "property"};
    static const Names value_set = {"url",       "identifier", "version",    "name",
                                    "title",     "status",     "experimental", "date",
                                    "publisher", "contact",    "useContext", "jurisdiction",
                                    "immutable"};
    return type == "CodeSystem" ? code_system : value_set;
}

const Names& mandatory_elements(const std::string& type)
{
    // These stay even with _summary=text or an _elements that leaves them out.
    static const Names code_system = {"status", "content"};
    static const Names value_set = {"status"};
    return type == "CodeSystem" ? code_system : value_set;
}

bool holds(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void mark_subsetted(Json& resource)
{
    Json tag = {{"system", "http://terminology.hl7.org/CodeSystem/v3-ObservationValue"},
                {"code", "SUBSETTED"},
                {"display", "subsetted"}};
    // [] adds a null meta when there is none; it is made an object, and push_back() then turns a
    // missing tag into a list. Tags already there are kept.
    Json& meta = resource["meta"];
    if (!meta.is_object())
        meta = Json::object();
    meta["tag"].push_back(std::move(tag));
}

}  // namespace

bool parse_subset(const Parameters& parameters, Subset& out, Problem& problem)
{
    out = {};
    if (const std::string* summary = parameters.find("_summary")) {
        static const std::pair<const char*, Subset::Summary> kinds[] = {
            {"false", Subset::Summary::kFalse}, {"true", Subset::Summary::kTrue},
            {"text", Subset::Summary::kText},   {"data", Subset::Summary::kData},
            {"count", Subset::Summary::kCount}};
        bool known = false;
        for (const auto& kind : kinds)
            if (*summary == kind.first) {
                out.summary = kind.second;
                known = true;
            }
        if (!known) {
            problem = {400, "invalid",
                       "_summary \"" + *summary +
                           "\" is not one of true, false, text, data, count"};
            return false;
        }
    }
    if (const std::string* elements = parameters.find("_elements")) {
        std::size_t start = 0;
        // "url, name" gives "url", then " name" trimmed to "name". After a last comma start equals
        // the size, which substr() allows, and the empty name is dropped. An _elements of commas
        // and blanks alone thus asks for everything.
        while (start <= elements->size()) {
            std::size_t comma = elements->find(',', start);
            std::string name = elements->substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            if (!name.empty())
                out.elements.push_back(name);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return true;
}

Json apply_subset(Json resource, const Subset& subset)
{
    if (subset.whole())
        return resource;
    const std::string type = resource.value("resourceType", "");
    // Both limits must let a member through: with _summary=data and _elements=text,url the switch
    // refuses text, and the last line keeps url but drops name.
    auto keep = [&](const std::string& name) {
        if (holds(kAlways, name) || holds(mandatory_elements(type), name))
            return true;
        switch (subset.summary) {
        case Subset::Summary::kTrue:
            if (!holds(summary_elements(type), name))
                return false;
            break;
        case Subset::Summary::kText:
            if (name != "text")
                return false;
            break;
        case Subset::Summary::kData:
            if (name == "text")
                return false;
            break;
        case Subset::Summary::kFalse:
        // count cuts nothing here; search() lists no matches for it.
        case Subset::Summary::kCount:
            break;
        }
        return subset.elements.empty() || holds(subset.elements, name);
    };
    Json out = Json::object();
    bool dropped = false;
    for (auto field = resource.begin(); field != resource.end(); ++field) {
        if (keep(field.key()))
            out[field.key()] = std::move(field.value());
        else
            dropped = true;
    }
    // Done after the loop, as moving in the resource's own meta would overwrite the tag. An
    // _elements that names every member present drops nothing and leaves no tag.
    if (dropped)
        mark_subsetted(out);
    return out;
}

}  // namespace veltorix_fhir
