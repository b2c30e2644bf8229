// $expand: the concepts of a value set (a table's, or one given in the
// request), filtered by text, paged by offset and count.
#include <random>
#include <set>

#include "programs/charset.h"
#include "server/value_set_compose.h"
#include "programs/folding.h"

namespace veltorix_fhir {

namespace {

constexpr const char* kContainsProperty =
    "http://hl7.org/fhir/5.0/StructureDefinition/extension-ValueSet.expansion.contains.property";

// A fresh urn:uuid (version 4) naming one expansion.
std::string expansion_identifier()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uint64_t high = random(), low = random();
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char text[48];
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

struct Member {
    SystemRef ref;
    std::size_t index;
};

// The text filter, folded as zev search folds; null when there is none.
// A text with a character that the dictionary has no byte for is in no label.
bool folded_filter(const std::string* filter, std::string& folded)
{
    if (filter == nullptr || filter->empty())
        return false;
    std::string bytes;
    veltorix::CharsetError error;
    folded = veltorix::from_utf8(*filter, bytes, error) ? veltorix::fold(bytes) : std::string(1, '\0');
    return true;
}

Json contains_item(const Member& m, bool designations, const std::set<std::string>& properties)
{
    const veltorix::fhir::Concept& c = m.ref.cs->concepts[m.index];
    Json item;
    item["system"] = m.ref.cs->url;
    if (!m.ref.version().empty())
        item["version"] = m.ref.version();
    if (c.hidden)
        item["inactive"] = true;
    item["code"] = c.concept_code;
    std::string display = m.ref.display(m.index);
    if (!display.empty())
        item["display"] = display;
    if (designations && !display.empty())
        item["designation"] = Json::array({{{"language", "fr-FR"}, {"value", display}}});
    if (!properties.empty()) {
        Json extensions = Json::array();
        bool every = properties.count("*") > 0;
        for (const Json& p : m.ref.table().properties[m.index]) {
            std::string code = p.value("code", "");
            if (!every && properties.count(code) == 0)
                continue;
            Json parts = Json::array({{{"url", "code"}, {"valueCode", code}}});
            for (auto field = p.begin(); field != p.end(); ++field)
                if (field.key().rfind("value", 0) == 0)
                    parts.push_back({{"url", "value"}, {field.key(), field.value()}});
            extensions.push_back({{"url", kContainsProperty}, {"extension", std::move(parts)}});
        }
        if (!extensions.empty())
            item["extension"] = std::move(extensions);
    }
    return item;
}

}  // namespace

HttpResponse expand(const Call& call)
{
    Problem problem;
    ValueSetDefinition vs;
    VersionPins pins = VersionPins::read(call);
    if (!check_tx_resources(call, problem) || !value_set_asked(call, vs, problem) ||
        !vs.bind(call, pins, problem))
        return failure(problem);
    std::size_t offset = 0;
    std::size_t count = 0;
    bool active_only = false, designations = false, exclude_nested = true, definitions = false;
    if (!count_parameter(call, "offset", 0, offset, problem) ||
        !count_parameter(call, "count", SIZE_MAX, count, problem) ||
        !flag_parameter(call, "activeOnly", false, active_only, problem) ||
        !flag_parameter(call, "includeDesignations", false, designations, problem) ||
        !flag_parameter(call, "excludeNested", true, exclude_nested, problem) ||
        !flag_parameter(call, "includeDefinition", false, definitions, problem))
        return failure(problem);
    const std::string* filter = call.parameters.find("filter");
    std::string language = display_language(call);
    std::vector<std::string> asked = call.parameters.all("property");
    std::set<std::string> properties(asked.begin(), asked.end());

    // The designations asked for: the labels are French, the only ones.
    std::vector<std::string> languages = call.parameters.all("designation");
    bool french_asked = languages.empty();
    for (const std::string& asked_language : languages)
        french_asked = french_asked ||
                       is_french(asked_language.substr(asked_language.rfind('|') + 1));
    // The code systems left out.
    std::set<std::string> excluded;
    for (const std::string& canonical : call.parameters.all("exclude-system")) {
        std::string url, version;
        split_canonical(canonical, url, version);
        excluded.insert(url);
    }

    std::string wanted;
    bool filtered = folded_filter(filter, wanted);
    std::vector<Member> members;
    Json used = Json::array();
    for (const SystemRef& ref : vs.systems()) {
        if (excluded.count(ref.cs->url) > 0)
            continue;
        std::string canonical = ref.cs->url + "|" + ref.version();
        used.push_back(parameter("used-codesystem", uri_type(canonical), canonical));
        const Edition::Table& table = ref.table();
        for (std::size_t i = 0; i < ref.cs->concepts.size(); ++i) {
            if (active_only && ref.cs->concepts[i].hidden)
                continue;
            if (filtered && table.folded[i].find(wanted) == std::string::npos)
                continue;
            if (vs.contains(ref, i))
                members.push_back({ref, i});
        }
    }

    Json contains = Json::array();
    for (std::size_t k = offset; k < members.size() && k - offset < count; ++k)
        contains.push_back(contains_item(members[k], designations && french_asked, properties));

    // Every parameter that shaped the expansion, defaults included.
    Json echoed = Json::array();
    if (filter != nullptr)
        echoed.push_back(parameter("filter", "valueString", *filter));
    echoed.push_back(parameter("offset", "valueInteger", offset));
    if (call.parameters.find("count") != nullptr)
        echoed.push_back(parameter("count", "valueInteger", count));
    echoed.push_back(parameter("activeOnly", "valueBoolean", active_only));
    echoed.push_back(parameter("includeDesignations", "valueBoolean", designations));
    echoed.push_back(parameter("excludeNested", "valueBoolean", exclude_nested));
    echoed.push_back(parameter("includeDefinition", "valueBoolean", definitions));
    echoed.push_back(
        parameter("displayLanguage", "valueCode", language.empty() ? "fr-FR" : language));
    for (const std::string& p : asked)
        echoed.push_back(parameter("property", "valueString", p));
    for (const std::string& d : languages)
        echoed.push_back(parameter("designation", "valueString", d));
    for (const char* name :
         {"system-version", "check-system-version", "force-system-version", "exclude-system"})
        for (const std::string& v : call.parameters.all(name))
            echoed.push_back(parameter(name, uri_type(v), v));
    for (Json& u : used)
        echoed.push_back(std::move(u));
    if (!is_french(language))
        echoed.push_back(parameter("warning", "valueString",
                                   "the displays are in French (fr-FR), the only language of "
                                   "the dictionary, not in \"" + language + "\""));

    Json out = *vs.resource;
    Json& expansion = out["expansion"];
    expansion["identifier"] = expansion_identifier();
    expansion["timestamp"] = now_as_datetime();
    expansion["total"] = members.size();
    expansion["offset"] = offset;
    expansion["parameter"] = std::move(echoed);
    if (!contains.empty())
        expansion["contains"] = std::move(contains);
    return success(out);
}

}  // namespace veltorix_fhir
