#include "fhir/release.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/store.h"
#include "fhir/dates.h"
#include "fhir/hiding.h"
#include "fhir/json_text.h"
#include "fhir/strings.h"
#include "fhir/terminology.h"
#include "programs/charset.h"

namespace veltorix::fhir {

namespace {

using json = JsonTree;

constexpr char kBaseDefinitions[] = "http://hl7.org/fhir/StructureDefinition/";

// A failure to read the release, with its message.
struct Refusal {
    std::string message;
};

// Refusal does not derive from std::exception, so a handler for that type would not catch it.
// Being noreturn lets code_system() end in a call to this without a return value.
[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

// A value of the release in a message, cut short.
std::string quote(std::string_view utf8) { return "\"" + excerpt(utf8) + "\""; }

// A member that must be a string when present; "" when absent.
std::string string_member(const json& object, const char* key, const std::string& what)
{
    auto it = object.find(key);
    if (it == object.end())
        return "";
    // A member present as JSON null is not a string either, so it is refused rather than read as
    // absent.
    if (!it->is_string())
        refuse(what + ": " + key + " is not a string");
    return it->get<std::string>();
}

// UTF-8 as dictionary bytes that a line can hold; `what` names the string.
// A C1 control is refused: U+0092 would read back as U+2019.
std::string dictionary_bytes(const std::string& utf8, const std::string& what)
{
    if (std::size_t column = c1_control_column(utf8); column != 0)
        refuse(what + ", character " + std::to_string(column) +
               ": a C1 control character (U+0080 to U+009F), which no dictionary byte stands "
               "for (the quotation mark is U+2019)");
    std::string bytes;
    CharsetError error;
    if (!from_utf8(utf8, bytes, error))
        refuse(what + ", character " + std::to_string(error.column) + ": " + error.message);
    if (std::string why = uncarriable(bytes); !why.empty())
        refuse(what + ": " + why);
    return bytes;
}

// A FHIR version that a profile or fhirVersion gives, refused unless 4.0.x.
void check_version(const std::string& version, const std::string& where)
{
    if (version.rfind("4.0.", 0) != 0 && version != "4.0")
        refuse(where + " says FHIR " + quote(version) + ": only FHIR R4 (4.0.x) is read");
}

// The FHIR versions a resource states: the non-standard member fhirVersion
// that some tools write, and the version of a base definition in
// meta.profile (http://hl7.org/fhir/StructureDefinition/CodeSystem|4.0.1).
void check_versions(const json& resource, const std::string& what)
{
    if (auto it = resource.find("fhirVersion"); it != resource.end()) {
        if (!it->is_string())
            refuse(what + "'s fhirVersion is a JSON " + it->type_name() + ", not a string");
        check_version(it->get<std::string>(), what + "'s fhirVersion");
    }
    auto meta = resource.find("meta");
    if (meta == resource.end() || !meta->is_object())
        return;
    auto profiles = meta->find("profile");
    if (profiles == meta->end() || !profiles->is_array())
        return;
    for (const json& p : *profiles) {
        if (!p.is_string())
            continue;
        std::string profile = p.get<std::string>();
        std::size_t bar = profile.find('|');
        if (profile.rfind(kBaseDefinitions, 0) == 0 && bar != std::string::npos)
            check_version(profile.substr(bar + 1), what + "'s profile " + excerpt(profile, 120));
    }
}

// Whether a date (YYYY, YYYY-MM, YYYY-MM-DD, or a dateTime) is before
// `today` (YYYY-MM-DD), to the date's own precision.
bool before(const std::string& date, const std::string& today, const std::string& what)
{
    std::size_t precision = fhir_date_precision(date);
    if (precision == 0)
        refuse(what + ": dateFin " + quote(date) + " is not a date");
    return date.compare(0, precision, today, 0, precision) < 0;
}

// A concept's properties: the stored code and qualifiers it gives, and
// whether it says the concept is no longer in use.
struct Properties {
    bool has_code = false, has_qualifier1 = false, has_qualifier2 = false;
    std::string code, qualifier1, qualifier2;   // UTF-8
    bool has_label = false;
    std::string label;                          // UTF-8, escaped (fhir/strings.h)
    bool inactive = false;                      // inactive true
    bool retired = false;                       // status retired, or a dateFin passed
};

Properties properties_of(const json& concept_json, const std::string& today, const std::string& what)
{
    Properties p;
    auto list = concept_json.find("property");
    if (list == concept_json.end())
        return p;
    if (!list->is_array())
        refuse(what + ": property is not a list");
    for (const json& property : *list) {
        if (!property.is_object())
            refuse(what + ": a property is not an object");
        std::string code = string_member(property, "code", what + ": a property");
        // Its value, whatever its type (valueString, valueCode, ...): of
        // several, the last by name.
        const json* value = nullptr;
        const std::string* value_key = nullptr;
        for (auto it = property.begin(); it != property.end(); ++it)
            if (it.key().rfind("value", 0) == 0 && (value_key == nullptr || *value_key < it.key())) {
                value = &it.value();
                value_key = &it.key();
            }
        std::string where = what + ": property " + excerpt(code);
        auto text = [&] {
            if (value == nullptr || !value->is_string())
                refuse(where + " has no text value");
            return value->get<std::string>();
        };
        if (code == "storedCode") {
            p.code = text();
            p.has_code = true;
        } else if (code == "qualifier1") {
            p.qualifier1 = text();
            p.has_qualifier1 = true;
        } else if (code == "qualifier2") {
            p.qualifier2 = text();
            p.has_qualifier2 = true;
        } else if (code == "storedLabel") {
            p.label = text();
            p.has_label = true;
        } else if (code == "status") {
            p.retired = p.retired || text() == "retired";
        } else if (code == "inactive") {
            if (value == nullptr || !value->is_boolean())
                refuse(where + " is not a boolean");
            p.inactive = p.inactive || value->get<bool>();
        } else if (code == "dateFin") {
            p.retired = before(text(), today, what) || p.retired;
        }
    }
    return p;
}

// The longest label that a line of `table` with this code and these
// qualifiers leaves room for: the line is the six columns, five TABs and
// CR LF, the length column the label's length in decimal.
std::size_t room_for_label(const std::string& table, const ReleaseRecord& r)
{
    std::size_t fixed = table.size() + r.code.size() + r.qualifier1.size() +
                        r.qualifier2.size() + 5 + 2;
    // The length column grows with the label, so the room is searched from the top rather than
    // subtracted. With a limit of 1000 and 20 fixed bytes the answer is 977: 20 + 3 + 977 = 1000.
    // Adding also avoids unsigned wrap when the fixed part alone exceeds the limit; the result is
    // then 0.
    for (std::size_t label = kLineMax; label > 0; --label)
        if (fixed + std::to_string(label).size() + label <= kLineMax)
            return label;
    return 0;
}

// The CodeSystem that `root` is or holds.
const json& code_system(const json& root, const ReleaseOptions& options)
{
    if (!root.is_object())
        refuse("not a FHIR resource: a JSON " + std::string(root.type_name()) +
               ", not an object");
    std::string type = string_member(root, "resourceType", "the resource");
    if (type.empty())
        refuse("not a FHIR resource: it has no resourceType");
    check_versions(root, "the " + type);
    if (type == "CodeSystem")
        return root;
    if (type != "Bundle")
        refuse("a " + excerpt(type) + ", where a CodeSystem or a Bundle holding one is expected");
    std::vector<const json*> found, named;
    std::string ids;
    auto entries = root.find("entry");
    if (entries != root.end() && entries->is_array()) {
        for (const json& entry : *entries) {
            if (!entry.is_object() || !entry.contains("resource"))
                continue;
            const json& r = entry["resource"];
            if (!r.is_object() || r.value("resourceType", json()) != "CodeSystem")
                continue;
            std::string id = r.value("id", json("")).is_string() ? r.value("id", std::string()) : "";
            ids += (ids.empty() ? "" : ", ") + id;
            found.push_back(&r);
            if (to_utf8(options.table) == id)
                named.push_back(&r);
        }
    }
    // The only one, whatever --table names; or the one --table names.
    if (found.size() == 1)
        return *found.front();
    if (named.size() == 1)
        return *named.front();
    if (!options.table.empty())
        refuse("the Bundle holds no CodeSystem with the id " + quote(to_utf8(options.table)) +
               (ids.empty() ? "" : " (it holds " + excerpt(ids, 200) + ")"));
    if (found.empty())
        refuse("the Bundle holds no CodeSystem");
    refuse("the Bundle holds " + std::to_string(found.size()) + " CodeSystems (" + excerpt(ids, 200) +
           "): name one with --table");
}

// Bytes that a field of a dictionary line cannot hold, refused.
void check_line_bytes(const std::string& bytes, const std::string& what)
{
    for (char c : bytes)
        if (c == '\0' || c == '\t' || c == '\r' || c == '\n')
            refuse(what + ": a NUL, TAB, CR or LF, which no field of a dictionary line holds");
}

// Escaped text (fhir/strings.h) as dictionary bytes.
std::string unescaped(const std::string& text, const std::string& what)
{
    std::string bytes, why;
    if (!unescaped_text(text, bytes, why))
        refuse(what + " " + quote(text) + ": " + why);
    check_line_bytes(bytes, what);
    return bytes;
}

// The whole Version label the CodeSystem carries in its extension, as
// dictionary bytes; "" when none.
std::string version_label_of(const json& cs)
{
    auto list = cs.find("extension");
    if (list == cs.end() || !list->is_array())
        return "";
    for (const json& e : *list) {
        if (!e.is_object() || e.value("url", json()) != kVersionLabelExtension)
            continue;
        std::string label =
            unescaped(string_member(e, "valueString", "the version-label extension"),
                      "the version-label extension");
        if (label.size() + 32 > kLineMax)
            refuse("the version-label extension is longer than a line of G999 holds");
        return label;
    }
    return "";
}

// The record that a concept code names, by the concept code rule; the
// concept's storedCode and qualifier properties, where given, must say the
// same.
RecordKey record_key(const std::string& concept_code, const Properties& p, const std::string& what)
{
    RecordKey key;
    if (!decode_concept_code(concept_code, key)) {
        if (concept_code.find('|') != std::string::npos)
            refuse(what + ": not the form code|qualifier1|qualifier2 (with |rank after it for a "
                          "repeated record) that the concept codes of a table take");
        dictionary_bytes(concept_code, what + ": its code");
        refuse(what + ": not a FHIR code (a leading, trailing or double space)");
    }
    const std::pair<bool, std::pair<const std::string*, const std::string*>> fields[] = {
        {p.has_code, {&p.code, &key.code}},
        {p.has_qualifier1, {&p.qualifier1, &key.qualifier1}},
        {p.has_qualifier2, {&p.qualifier2, &key.qualifier2}},
    };
    static constexpr const char* kNames[] = {"storedCode", "qualifier1", "qualifier2"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [given, values] = fields[i];
        if (given && *values.first != to_utf8(*values.second))
            refuse(what + ": its property " + kNames[i] + " " + quote(*values.first) +
                   " contradicts its code, which gives " + quote(to_utf8(*values.second)));
    }
    for (const std::string* bytes : {&key.code, &key.qualifier1, &key.qualifier2})
        check_line_bytes(*bytes, what + ": its code");
    return key;
}

// Refuses a concept member of `parent` that is not a list.
void check_concept_list(const json& parent, const std::string& what)
{
    auto list = parent.find("concept");
    if (list != parent.end() && !list->is_array())
        refuse(what + ": concept is not a list");
}

// Calls `on` with each concept under `cs` and its number (1 for the
// first), in order, each before its children, without recursion. A
// concept member that is not a list is gone past: the caller refuses it.
template <typename On>
void for_each_concept(const json& cs, const On& on)
{
    std::vector<std::pair<const json*, std::size_t>> stack;
    auto push = [&](const json& parent) {
        auto list = parent.find("concept");
        if (list != parent.end() && list->is_array())
            stack.emplace_back(&*list, 0);
    };
    push(cs);
    std::size_t number = 0;
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const json& c = (*list)[next++];
        on(c, ++number);
        if (c.is_object())
            push(c);
    }
}

// The record keys of the `count` concepts of `cs`, each concept checked:
// a code, given once, that names a record (its properties saying the
// same) of the rank it has.
std::vector<RecordKey> checked_keys(const json& cs, const ReleaseOptions& options, std::size_t count)
{
    std::unordered_map<std::string_view, std::size_t> seen;   // concept code to its number
    seen.reserve(count);
    Ranks ranks;
    ranks.reserve(count);
    std::vector<RecordKey> keys;
    keys.reserve(count);
    for_each_concept(cs, [&](const json& c, std::size_t number) {
        std::string what = "concept " + std::to_string(number);
        if (!c.is_object())
            refuse(what + " is not an object");
        auto code = c.find("code");
        if (code == c.end() || !code->is_string() || code->get_ref<const std::string&>().empty())
            refuse(what + " has no code");
        const std::string& concept_code = code->get_ref<const std::string&>();
        what = "concept " + quote(concept_code);
        if (auto [at, fresh] = seen.emplace(concept_code, number); !fresh)
            refuse("the code " + quote(concept_code) + " twice: concepts " +
                   std::to_string(at->second) + " and " + std::to_string(number));
        Properties p = properties_of(c, options.today, what);
        check_concept_list(c, what);
        RecordKey key = record_key(concept_code, p, what);
        unsigned rank = ranks.add(key.code, key.qualifier1, key.qualifier2);
        if (rank != key.rank)
            refuse(what + ": its code gives it rank " + std::to_string(key.rank) +
                   " among the records with its code and qualifiers, where it is number " +
                   std::to_string(rank));
        keys.push_back(std::move(key));
    });
    return keys;
}

void read(const json& root, const ReleaseOptions& options, Release& release)
{
    const json& cs = code_system(root, options);
    check_versions(cs, "the CodeSystem");
    release.id = string_member(cs, "id", "the CodeSystem");
    release.version = string_member(cs, "version", "the CodeSystem");
    if (std::string date = string_member(cs, "date", "the CodeSystem");
        !date.empty() && fhir_date_precision(date) == 0)
        refuse("the CodeSystem's date " + quote(date) + " is not a date");
    release.version_label = version_label_of(cs);
    if (std::string content = string_member(cs, "content", "the CodeSystem");
        !content.empty() && content != "complete")
        refuse("the CodeSystem's content is " + quote(content) +
               ": it does not hold every concept, and a table is replaced whole");

    release.table = options.table.empty()
                        ? dictionary_bytes(release.id, "the CodeSystem's id")
                        : options.table;
    if (release.table.empty())
        refuse("the CodeSystem has no id: name the table with --table");
    if (!is_fhir_id(to_utf8(release.table)))
        refuse("the table name " + quote(to_utf8(release.table)) +
               " is not a FHIR id (1 to 64 letters, digits, \"-\" and \".\"): FHIR could "
               "not serve the table");
    if (release.table.size() > Store::kMaxTableName)
        refuse("the table name " + quote(to_utf8(release.table)) + " is longer than " +
               std::to_string(Store::kMaxTableName) + " bytes");
    for (const char* reserved : {kTableCatalogue, kFieldCatalogue, kInformationTable})
        if (release.table == reserved)
            refuse("the table " + std::string(reserved) +
                   " is the dictionary's own, not a nomenclature's");
    release.title = dictionary_bytes(string_member(cs, "title", "the CodeSystem"),
                                     "the CodeSystem's title");
    release.description = dictionary_bytes(
        string_member(cs, "description", "the CodeSystem"), "the CodeSystem's description");

    // Each concept read, its record's key checked; which are hidden is known
    // once all are. The concepts are counted, then gone through twice in
    // one order, so that nothing of them is kept between but whether each
    // is hidden.
    check_concept_list(cs, "the CodeSystem");
    std::size_t count = 0;
    for_each_concept(cs, [&](const json&, std::size_t) { ++count; });
    std::vector<bool> hidden;
    if (!hidden_keys(release.table, checked_keys(cs, options, count), hidden))
        refuse("more than " + std::to_string(Store::kMaxRunRecords) +
               " concepts: more than a table holds");
    release.records.reserve(count < Store::kMaxRunRecords ? count : Store::kMaxRunRecords);
    for_each_concept(cs, [&](const json& c, std::size_t number) {
        std::size_t i = number - 1;
        const std::string& concept_code = c.find("code")->get_ref<const std::string&>();
        const std::string what = "concept " + quote(concept_code);
        const Properties p = properties_of(c, options.today, what);
        ReleaseRecord r;
        r.concept_code = concept_code;
        // Inactive because an earlier record answers for it is what the
        // table itself says; otherwise the concept is no longer in use.
        if ((p.retired || (p.inactive && !hidden[i])) && !options.include_inactive) {
            release.left_out.push_back(r.concept_code);
            return;
        }
        RecordKey key = record_key(concept_code, p, what);   // checked above
        r.code = std::move(key.code);
        r.qualifier1 = std::move(key.qualifier1);
        r.qualifier2 = std::move(key.qualifier2);
        std::string display = string_member(c, "display", what);
        if (p.has_label) {
            r.label = unescaped(p.label, what + ": its storedLabel");
            if (display_of(r.label) != display)
                refuse(what + ": its display " + quote(display) + " is not what its storedLabel " +
                       quote(p.label) + " shows, " + quote(display_of(r.label)));
        } else {
            r.label = dictionary_bytes(display, what + ": its display");
        }
        std::size_t room = room_for_label(release.table, r);
        if (r.label.size() > room)
            refuse(what + ": its display is " + std::to_string(r.label.size()) +
                   " characters long; a line of table " + to_utf8(release.table) +
                   " with this code leaves room for " + std::to_string(room));
        if (release.records.size() == Store::kMaxRunRecords)
            refuse("more than " + std::to_string(Store::kMaxRunRecords) +
                   " concepts: more than a table holds");
        release.records.push_back(std::move(r));
    });
}

// What the mapping reads: these members at any level, and the concept
// properties it knows; the rest is never built.
const JsonFilter& release_filter()
{
    static const JsonFilter filter{
        [](const std::string& key) {
            static const std::unordered_set<std::string_view> kRead = {
                "resourceType", "id", "meta", "profile", "fhirVersion", "extension", "url",
                "version", "date", "title", "description", "content", "entry", "resource",
                "concept", "code", "display", "property"};
            return kRead.count(key) != 0 || key.starts_with("value");
        },
        [](const std::string& under, const json& object) {
            static const std::unordered_set<std::string_view> kProperties = {
                "storedCode", "qualifier1", "qualifier2", "storedLabel", "status", "inactive",
                "dateFin"};
            if (under != "property")
                return true;
            auto code = object.find("code");
            return code == object.end() || !code->is_string() ||
                   kProperties.count(code->get_ref<const std::string&>()) != 0;
        },
        // Twice the concepts a table holds, the properties a few each, a
        // Bundle of every table of a dictionary: far more than a release
        // has, far less than the largest text could build.
        [](const std::string& under) -> std::size_t {
            if (under == "concept")
                return 2 * std::size_t{Store::kMaxRunRecords};
            if (under == "property")
                return 16 * std::size_t{Store::kMaxRunRecords};
            return 10000;
        }};
    return filter;
}

}  // namespace

namespace {

// The JSON of a release, as far as the mapping reads it.
bool parsed(std::string_view text, json& root, std::string& error)
{
    if (text.size() > kMaxReleaseBytes) {
        error = "larger than " + std::to_string(kMaxReleaseBytes >> 20) +
                " MiB: not a release of one table";
        return false;
    }
    if (!parse_json(text, release_filter(), root, error)) {
        error = "not JSON that can be read: " + error;
        return false;
    }
    return true;
}

bool read_parsed(const json& root, const ReleaseOptions& options, Release& release,
                 std::string& error)
{
    Release r;
    try {
        read(root, options, r);
    } catch (const Refusal& refusal) {
        error = refusal.message;
        return false;
    } catch (const json::exception& e) {
        error = "unexpected JSON: " + excerpt(e.what(), 160);
        return false;
    }
    release = std::move(r);
    return true;
}

}  // namespace

bool read_release(std::string_view text, const ReleaseOptions& options, Release& release,
                  std::string& error)
{
    json root;
    return parsed(text, root, error) && read_parsed(root, options, release, error);
}

bool read_release(std::string&& text, const ReleaseOptions& options, Release& release,
                  std::string& error)
{
    json root;
    bool ok = parsed(text, root, error);
    std::string().swap(text);
    return ok && read_parsed(root, options, release, error);
}

}  // namespace veltorix::fhir
