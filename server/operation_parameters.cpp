/*
 * Splits the Parameters body of an operation in two: Codings, CodeableConcepts and resources are
 * checked and moved into ComplexParameters, and what is left is written out as JSON again for
 * parse_parameters_body. A fault in a complex parameter is therefore reported before any in a
 * plain one. Lookups by name then walk the stored list in the order of the request.
 */
#include "server/operation_parameters.h"

namespace veltorix_fhir {

using Json = nlohmann::ordered_json;

// The first of several with the same name wins. The pointer leads into `items`, so it lasts only
// until that vector changes.
const Json* ComplexParameters::find(std::string_view name) const
{
    for (const auto& item : items)
        if (item.first == name)
            return &item.second;
    return nullptr;
}

std::vector<const Json*> ComplexParameters::all(std::string_view name) const
{
    std::vector<const Json*> found;
    for (const auto& item : items)
        if (item.first == name)
            found.push_back(&item.second);
    return found;
}

namespace {

// Why a Coding cannot be read ("" when it can): each of its parts a string.
std::string coding_fault(const Json& coding)
{
    if (!coding.is_object())
        return "a coding is not a JSON object";
    // The order of the tests matters: contains() comes before the const operator[], which must not
    // be given a missing key, and is_string() before get_ref, which throws on another type.
    for (const char* part : {"system", "version", "code", "display"})
        if (coding.contains(part) &&
            (!coding[part].is_string() ||
             coding[part].get_ref<const std::string&>().find('\0') != std::string::npos))
            return std::string("a coding's ") + part + " is not a string without NUL";
    return {};
}

// `value` must already be known to be an object. Any kind other than the two named here is checked
// as a resource.
std::string value_fault(const std::string& kind, const Json& value)
{
    if (kind == "valueCoding")
        return coding_fault(value);
    if (kind == "valueCodeableConcept") {
        if (value.contains("text") && !value["text"].is_string())
            return "the text is not a string";
        if (!value.contains("coding"))
            return {};
        if (!value["coding"].is_array())
            return "coding is not an array";
        for (const Json& coding : value["coding"])
            if (std::string fault = coding_fault(coding); !fault.empty())
                return fault;
        return {};
    }
    if (!value.contains("resourceType") || !value["resourceType"].is_string())
        return "the resource has no resourceType";
    return {};
}

}  // namespace

bool read_operation_body(std::string_view body, Parameters& plain, ComplexParameters& complex,
                         Problem& problem)
{
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
    // body goes on unchanged to the last line.
    Json resource = Json::parse(body, nullptr, false);
    // The plain values, and whatever is malformed, are left to the reader of
    // plain parameters.
    if (resource.is_object() && resource.contains("parameter") &&
        resource["parameter"].is_array()) {
        Json rest = Json::array();
        for (Json& p : resource["parameter"]) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
                rest.push_back(std::move(p));
                continue;
            }
            std::string name = p["name"].get<std::string>();
            const char* kind = p.contains("resource")                 ? "resource"
                               : p.contains("valueCoding")            ? "valueCoding"
                               : p.contains("valueCodeableConcept")   ? "valueCodeableConcept"
                                                                      : nullptr;
            if (kind == nullptr) {
                rest.push_back(std::move(p));
                continue;
            }
            if (!p[kind].is_object()) {
                problem = {400, "structure", "parameter \"" + name + "\": " + kind +
                                                 " is not a JSON object"};
                return false;
            }
            if (std::string fault = value_fault(kind, p[kind]); !fault.empty()) {
                problem = {400, "structure", "parameter \"" + name + "\": " + fault};
                return false;
            }
            // A name and one value make 2 members, and an id or an extension allows one more each.
            // A valueCoding beside a valueUri makes 3 and is refused; beside an id it is taken.
            if (p.size() > 2u + p.count("id") + p.count("extension")) {
                problem = {400, "not-supported",
                           "parameter \"" + name + "\": only one value is taken"};
                return false;
            }
            // Both moves come last, since the messages above still need the name. After a later
            // failure `complex` keeps what was added here.
            complex.items.emplace_back(std::move(name), std::move(p[kind]));
        }
        resource["parameter"] = std::move(rest);
        std::string remainder = resource.dump(-1, ' ', false, Json::error_handler_t::replace);
        return parse_parameters_body(remainder, plain, problem);
    }
    return parse_parameters_body(body, plain, problem);
}

}  // namespace veltorix_fhir
