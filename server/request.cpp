/*
 * Turns the raw text of a request into a route, a list of parameters and a yes or no on JSON
 * output. parse_route() splits and decodes the path and matches it against served_operations();
 * parse_query() and parse_parameters_body() both feed one Parameters object through add_checked(),
 * so a name given in the query and again in the body meets the same rule on repeats. Failures are
 * reported by filling the caller's Problem and returning false or nullopt. Parameters added before
 * a failure stay in the object, so it should be used only after a true result.
 */
#include "server/request.h"

#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "programs/charset.h"
#include "server/ascii_case.h"

namespace veltorix_fhir {

namespace {

// Percent-decodes `text` into `out`; false on a malformed escape. With
// `plus_is_space`, '+' stands for a space, as in a form's query string.
bool percent_decode(std::string_view text, bool plus_is_space, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end gives -1 and is refused, not
            // read past the end.
            int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            // "%2F" gives 2 * 16 + 15 = 47, the slash. The result is raw bytes, possibly NUL or
            // broken UTF-8, so callers check it before use.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            continue;
        }
        // Just a literal '+' becomes a space; an escaped one, "%2B", has gone through the branch
        // above and stays a plus.
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return true;
}

Problem bad_request(std::string message) { return {400, "invalid", std::move(message)}; }

// "name": where a bad parameter is named in messages.
std::string named(std::string_view name)
{
    return is_clean_utf8(name) ? "\"" + std::string(name) + "\"" : "with a name that is not UTF-8";
}

bool check_clean(const std::string& name, const std::string& value, Problem& problem)
{
    for (const std::string* s : {&name, &value}) {
        // Tested before UTF-8, because is_clean_utf8() refuses NUL too and would give the less
        // exact message.
        if (s->find('\0') != std::string::npos) {
            problem = bad_request("parameter " + named(name) + " holds a NUL character");
            return false;
        }
        if (!is_clean_utf8(*s)) {
            problem = bad_request("parameter " + named(name) + " is not UTF-8");
            return false;
        }
    }
    if (name.empty()) {
        problem = bad_request("a parameter has no name");
        return false;
    }
    return true;
}

bool add_checked(Parameters& out, std::string name, std::string value, Problem& problem)
{
    if (!check_clean(name, value, problem))
        return false;
    // Copied because the move into add() leaves `name` unspecified, and the message still needs
    // it.
    std::string shown = name;
    if (!out.add(std::move(name), std::move(value))) {
        problem = bad_request("parameter \"" + shown + "\" is given more than once");
        return false;
    }
    return true;
}

// The media type of a Content-Type or a media range, lower case, without
// its parameters.
std::string media_type(std::string_view value)
{
    // Without a ';', find() gives npos and substr() takes the whole value. "Application/JSON;
    // charset=utf-8" becomes "application/json".
    return lower_ascii(trim_whitespace(value.substr(0, value.find(';'))));
}

bool is_json_type(const std::string& type)
{
    return type == "application/fhir+json" || type == "application/json" ||
           type == "application/json+fhir";
}

}  // namespace

bool is_clean_utf8(std::string_view text)
{
    // decode_utf8() sets `length`, which moves the loop to the next character. An empty text is
    // accepted.
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        std::uint32_t c;
        if (!veltorix::decode_utf8(text, i, c, length) || c == 0)
            return false;
    }
    return true;
}

std::optional<Route> parse_route(std::string_view path, Problem& problem)
{
    std::vector<std::string> segments;
    if (path.empty() || path.front() != '/') {
        problem = {404, "not-found", "no resource at this path"};
        return std::nullopt;
    }
    path.remove_prefix(1);
    // A trailing slash is dropped, so "/metadata/" is read like "/metadata", and "/" alone leaves
    // no segments and ends in a 404.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string segment;
        // The path is split before decoding, so an escaped slash stays inside its segment:
        // "/CodeSystem/a%2Fb" has two segments, the second "a/b".
        if (!percent_decode(path.substr(0, slash), false, segment)) {
            problem = bad_request("the path holds a malformed percent escape");
            return std::nullopt;
        }
        segments.push_back(std::move(segment));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    Route route;
    auto not_found = [&](std::string message) {
        problem = {404, "not-found", std::move(message)};
        return std::nullopt;
    };
    // A default Route already means kMetadata, so it is returned untouched.
    if (segments.size() == 1 && segments[0] == "metadata")
        return route;
    // Operations on the base, such as "/$versions". An unknown one falls through and is answered
    // below as a resource type that is not served.
    if (segments.size() == 1)
        for (const OperationName& served : served_operations())
            if (served.resource == Resource::kServer &&
                segments[0] == std::string("$") + served.name) {
                route.resource = Resource::kServer;
                route.operation = served.operation;
                return route;
            }
    // The longest form is type, id and operation.
    if (segments.empty() || segments.size() > 3)
        return not_found("no resource at this path");
    // Refusing empty segments here is what makes the front() call on segments[1] below valid.
    for (const std::string& segment : segments)
        if (segment.empty())
            return not_found("no resource at this path");
    if (segments[0] == "CodeSystem")
        route.resource = Resource::kCodeSystem;
    else if (segments[0] == "ValueSet")
        route.resource = Resource::kValueSet;
    else if (is_clean_utf8(segments[0]))
        return not_found("resource type \"" + segments[0] + "\" is not served here");
    else
        return not_found("no resource at this path");

    // The index where an operation would stand: 1 for "/ValueSet/$expand", 2 once an id has been
    // taken, as in "/CodeSystem/G09/$lookup".
    std::size_t next = 1;
    // Tested before the id branch, which would otherwise take "_search" for an id.
    if (segments.size() == 2 && segments[1] == "_search") {
        route.search = true;
        return route;
    }
    if (segments.size() > 1 && segments[1].front() != '$') {
        route.id = segments[1];
        next = 2;
    } else if (segments.size() == 3) {
        // Three segments whose second starts with '$', such as "/CodeSystem/$lookup/x": nothing
        // may follow an operation.
        return not_found("no resource at this path");
    }
    if (next == segments.size())
        return route;
    if (segments.size() != next + 1 || segments[next].empty() || segments[next].front() != '$')
        return not_found("no resource at this path");
    const std::string& name = segments[next];
    // Resource and name must both match, so "$expand" is found on ValueSet but gives a 404 on
    // CodeSystem.
    for (const OperationName& served : served_operations())
        if (served.resource == route.resource && name == std::string("$") + served.name) {
            route.operation = served.operation;
            return route;
        }
    if (is_clean_utf8(name))
        return not_found("operation " + name + " is not served on " + segments[0]);
    return not_found("no operation of that name");
}

const std::vector<OperationName>& served_operations()
{
    // Built once, at the first call; the language makes that initialization thread-safe. A row
    // added here is routed by parse_route() at once, but a new operation also falls under the POST
    // rule of allowed_methods().
    static const std::vector<OperationName> table = {
        {Resource::kCodeSystem, Operation::kLookup, "lookup",
         "http://hl7.org/fhir/OperationDefinition/CodeSystem-lookup"},
        {Resource::kCodeSystem, Operation::kValidateCode, "validate-code",
         "http://hl7.org/fhir/OperationDefinition/CodeSystem-validate-code"},
        {Resource::kValueSet, Operation::kValidateCode, "validate-code",
         "http://hl7.org/fhir/OperationDefinition/ValueSet-validate-code"},
        {Resource::kValueSet, Operation::kExpand, "expand",
         "http://hl7.org/fhir/OperationDefinition/ValueSet-expand"},
        {Resource::kServer, Operation::kVersions, "versions",
         "http://hl7.org/fhir/OperationDefinition/CapabilityStatement-versions"},
    };
    return table;
}

std::string allowed_methods(const Route& route)
{
    // Searches and operations take POST as well, except $versions; metadata and plain reads do
    // not. "/ValueSet/$expand" lists POST, "/ValueSet/G09" does not.
    bool post = route.search ||
                (route.operation != Operation::kNone && route.operation != Operation::kVersions);
    return post ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, OPTIONS";
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Returns a view into the same bytes, so the caller's text must outlive it.
std::string_view trim_whitespace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The pointer leads into items_, so a later add() may invalidate it when the vector grows.
const std::string* Parameters::find(std::string_view name) const
{
    for (const auto& item : items_)
        if (item.first == name)
            return &item.second;
    return nullptr;
}

std::vector<std::string> Parameters::all(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& item : items_)
        if (item.first == name)
            values.push_back(item.second);
    return values;
}

bool Parameters::repeatable(std::string_view name)
{
    // The operations' parameters that FHIR lets repeat.
    for (const char* r : {"property", "designation", "system-version", "check-system-version",
                          "force-system-version", "exclude-system", "useSupplement"})
        if (name == r)
            return true;
    return false;
}

bool Parameters::add(std::string name, std::string value)
{
    // The tests run in this order so that names_ is touched just for names that may not repeat;
    // insert() then reports a second use in its `second`. It copies the name, which is moved into
    // items_ afterwards.
    if (!search_ && !repeatable(name) && !names_.insert(name).second)
        return false;
    items_.emplace_back(std::move(name), std::move(value));
    return true;
}

// Splits at '&' and then at the first '=', before decoding, so escaped separators stay in the
// text. "code=G09&&display=a+b" gives code "G09" and display "a b", the empty piece being skipped.
// A piece without '=' has an empty value, "a=b=c" has the value "b=c", and "=x" is refused for its
// missing name.
bool parse_query(std::string_view query, Parameters& out, Problem& problem)
{
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty())
            continue;
        std::size_t equals = piece.find('=');
        std::string name;
        std::string value;
        if (!percent_decode(piece.substr(0, equals), true, name) ||
            (equals != std::string_view::npos &&
             !percent_decode(piece.substr(equals + 1), true, value))) {
            problem = bad_request("the query string holds a malformed percent escape");
            return false;
        }
        if (!add_checked(out, std::move(name), std::move(value), problem))
            return false;
    }
    return true;
}

bool parse_parameters_body(std::string_view body, Parameters& out, Problem& problem)
{
    using nlohmann::json;
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    json resource = json::parse(body, nullptr, false);
    if (resource.is_discarded()) {
        problem = {400, "structure", "the body is not JSON"};
        return false;
    }
    // The object test must come first, since value() throws on other JSON types. A missing
    // resourceType reads as null and so differs from "Parameters".
    if (!resource.is_object() || resource.value("resourceType", json()) != "Parameters") {
        problem = {400, "structure", "the body is not a Parameters resource"};
        return false;
    }
    auto list = resource.find("parameter");
    // A Parameters resource without the list is valid and adds nothing.
    if (list == resource.end())
        return true;
    if (!list->is_array()) {
        problem = {400, "structure", "Parameters.parameter is not an array"};
        return false;
    }
    for (const json& parameter : *list) {
        // contains() comes before the lookup, because operator[] on a const object requires the
        // key to exist.
        if (!parameter.is_object() || !parameter.contains("name") ||
            !parameter["name"].is_string()) {
            problem = {400, "structure", "a parameter has no name"};
            return false;
        }
        std::string name = parameter["name"].get<std::string>();
        const json* value = nullptr;
        std::string type;
        for (auto field = parameter.begin(); field != parameter.end(); ++field) {
            if (field.key() == "name" || field.key() == "id" || field.key() == "extension")
                continue;
            // Apart from the three fields skipped above, one field starting with "value" is taken;
            // a second one, a "resource" or a "part" ends here.
            if (field.key().rfind("value", 0) != 0 || value != nullptr) {
                problem = {400, "not-supported",
                           "parameter " + named(name) + ": only one value is taken, "
                           "no resource or parts"};
                return false;
            }
            value = &field.value();
            // The prefix is five characters long: "valueCode" leaves "Code". A bare "value" leaves
            // an empty type, which is refused below.
            type = field.key().substr(5);
        }
        if (value == nullptr) {
            problem = bad_request("parameter " + named(name) + " has no value");
            return false;
        }
        std::string text;
        // The parameter's own name is dropped and the Coding's parts are added under theirs: a
        // system and the code "G09" become the parameters "system" and "code". They meet the same
        // rule on repeats as parameters given directly. Other parts are ignored, and an empty
        // Coding adds nothing.
        if (type == "Coding" && value->is_object()) {
            for (const char* part : {"system", "version", "code", "display"}) {
                auto found = value->find(part);
                if (found == value->end())
                    continue;
                if (!found->is_string()) {
                    problem = bad_request("parameter " + named(name) + ": " + part +
                                          " is not a string");
                    return false;
                }
                if (!add_checked(out, part, found->get<std::string>(), problem))
                    return false;
            }
            continue;
        }
        // The JSON type must agree with the suffix: valueInteger with the string "5" is refused,
        // and so is valueString with the number 5.
        if (value->is_string() &&
            (type == "String" || type == "Code" || type == "Uri" || type == "Url" ||
             type == "Canonical" || type == "Id" || type == "Markdown" || type == "Date" ||
             type == "DateTime")) {
            text = value->get<std::string>();
        } else if (value->is_number_integer() &&
                   (type == "Integer" || type == "UnsignedInt" || type == "PositiveInt")) {
            // dump() writes the integer as decimal digits, 20 as "20"; 20.0 is a floating-point
            // number in the JSON library and is not taken.
            text = value->dump();
        } else if (value->is_boolean() && type == "Boolean") {
            text = value->get<bool>() ? "true" : "false";
        } else {
            problem = {400, "not-supported",
                       "parameter " + named(name) + ": a value" + type + " is not taken"};
            return false;
        }
        if (!add_checked(out, std::move(name), std::move(text), problem))
            return false;
    }
    return true;
}

std::vector<WeightedItem> weighted_items(std::string_view header)
{
    std::vector<WeightedItem> items;
    while (!header.empty()) {
        std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        // Taken before the loop, which cuts `item` down one parameter at a time.
        WeightedItem out{trim_whitespace(item.substr(0, item.find(';'))), 1.0};
        std::size_t semicolon;
        while ((semicolon = item.find(';')) != std::string_view::npos) {
            item.remove_prefix(semicolon + 1);
            std::string_view parameter = trim_whitespace(item.substr(0, item.find(';')));
            if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') &&
                parameter[1] == '=') {
                // A quality that is not a number leaves the item as it is.
                std::string q(parameter.substr(2));
                char* end = nullptr;
                double quality = std::strtod(q.c_str(), &end);
                if (end != q.c_str())
                    out.quality = quality;
                // The first q decides; other parameters before it, such as a charset, are passed
                // over.
                break;
            }
        }
        if (!out.value.empty())
            items.push_back(out);
    }
    return items;
}

// Parameters do not matter, so "application/fhir+json; charset=utf-8" passes; an empty header does
// not.
bool is_json_content_type(std::string_view content_type)
{
    return is_json_type(media_type(content_type));
}

bool accepts_json(const std::string* format, std::string_view accept, Problem& problem)
{
    // When _format is present it decides alone, and the Accept header is not looked at.
    if (format != nullptr) {
        // A '+' sent unescaped in a query string reads as a space.
        std::string type = media_type(*format);
        if (type == "application/fhir json" || type == "application/json fhir")
            type.replace(type.find(' '), 1, "+");
        if (type == "json" || is_json_type(type))
            return true;
        problem = {406, "not-supported", "only JSON is served (_format=json)"};
        return false;
    }
    std::vector<WeightedItem> ranges = weighted_items(accept);
    // An absent or blank Accept header sets no condition.
    if (ranges.empty())
        return true;
    for (const WeightedItem& range : ranges) {
        std::string type = lower_ascii(range.value);
        // One suitable range is enough, however low its quality: "text/html,
        // application/json;q=0.1" passes. A quality of 0 refuses a type, so "application/json;q=0"
        // alone ends in the 406.
        if ((type == "*/*" || type == "application/*" || is_json_type(type)) && range.quality > 0)
            return true;
    }
    problem = {406, "not-supported",
               "only application/fhir+json is served, and the Accept header refuses it"};
    return false;
}

}  // namespace veltorix_fhir
