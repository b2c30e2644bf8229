/*
 * Turns the JSON text of a FHIR CodeSystem, bare or inside a Bundle, into the records of one
 * dictionary table. read_release() bounds the size, parses, and runs read() on a local Release;
 * read() picks the resource through code_system(), settles the table name, then walks the concept
 * tree, converting strings from UTF-8 to dictionary bytes. The helpers report bad input by
 * throwing a Refusal, which read_release() turns into the error text, so the caller's Release
 * changes only on success.
 */
#include "fhir/release.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <utility>

#include "dictionary/charset.h"
#include "dictionary/names.h"
#include "dictionary/record_reader.h"
#include "dictionary/store.h"
#include "fhir/strings.h"

namespace veltorix::fhir {

namespace {

using nlohmann::json;

constexpr char kBaseDefinitions[] = "http://hl7.org/fhir/StructureDefinition/";

// A failure to read the release, with its message.
struct Refusal {
    std::string message;
};

// Refusal does not derive from std::exception, so a handler for that type would not catch it.
// Being noreturn lets code_system() end in a call to this without a return value.
[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

std::string quote(const std::string& utf8) { return "\"" + utf8 + "\""; }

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
std::string dictionary_bytes(const std::string& utf8, const std::string& what)
{
    std::string bytes;
    CharsetError error;
    if (!from_utf8(utf8, bytes, error))
        refuse(what + ", character " + std::to_string(error.column) + ": " + error.message);
    // This test looks at dictionary bytes, so it has to follow the conversion.
    if (std::string why = uncarriable(bytes); !why.empty())
        refuse(what + ": " + why);
    return bytes;
}

// A FHIR version that a profile or fhirVersion gives, refused unless 4.0.x.
void check_version(const std::string& version, const std::string& where)
{
    // "4.0" and "4.0.1" pass; "4.3.0" and "4.01" are refused, since the prefix includes the second
    // dot.
    if (version.rfind("4.0.", 0) != 0 && version != "4.0")
        refuse(where + " says FHIR " + version + ": only FHIR R4 (4.0.x) is read");
}

// The FHIR versions a resource states: the non-standard member fhirVersion
// that some tools write, and the version of a base definition in
// meta.profile (http://hl7.org/fhir/StructureDefinition/CodeSystem|4.0.1).
void check_versions(const json& resource, const std::string& what)
{
    // A value that is not a string is checked as its JSON text: the number 4.0 passes as "4.0",
    // while null is refused.
    if (auto it = resource.find("fhirVersion"); it != resource.end())
        check_version(it->is_string() ? it->get<std::string>() : it->dump(), what + "'s fhirVersion");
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
        // What follows the bar is a FHIR version only for a base definition; another profile's
        // number is its own version, so it is passed over, as is a base definition without a bar.
        if (profile.rfind(kBaseDefinitions, 0) == 0 && bar != std::string::npos)
            check_version(profile.substr(bar + 1), what + "'s profile " + profile);
    }
}

// Whether a date (YYYY, YYYY-MM, YYYY-MM-DD, or a dateTime) is before
// `today` (YYYY-MM-DD), to the date's own precision.
bool before(const std::string& date, const std::string& today, const std::string& what)
{
    // The bounds test makes a short date fail instead of reading past its end: "2024-1" has no
    // second month digit.
    auto digits = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = from; i < from + n; ++i)
            if (i >= date.size() || date[i] < '0' || date[i] > '9')
                return false;
        return true;
    };
    std::size_t precision = 4;
    bool valid = digits(0, 4);
    if (valid && date.size() > 4) {
        valid = date[4] == '-' && digits(5, 2);
        precision = 7;
        if (valid && date.size() > 7) {
            valid = date[7] == '-' && digits(8, 2) && (date.size() == 10 || date[10] == 'T');
            precision = 10;
        }
    }
    if (!valid)
        refuse(what + ": dateFin " + quote(date) + " is not a date");
    // Dates in this form sort as text in time order. With today at 2024-03-15, "2024-02" is
    // before, but "2024-03" and "2024" are not, because just their first 7 or 4 characters are
    // compared. A date equal to today is not before it.
    return date.compare(0, precision, today, 0, precision) < 0;
}

// A concept's properties: the stored code and qualifiers it gives, and
// whether it says the concept is no longer in use.
struct Properties {
    // Tells an empty storedCode from an absent one: the empty one still replaces the concept's own
    // code.
    bool has_code = false;
    std::string code, qualifier1, qualifier2;   // UTF-8
    bool inactive = false;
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
        // Its value, whatever its type (valueString, valueCode, ...).
        const json* value = nullptr;
        // If a property has several such members, the last in key order wins, as this json type
        // keeps its keys sorted.
        for (auto it = property.begin(); it != property.end(); ++it)
            if (it.key().rfind("value", 0) == 0)
                value = &it.value();
        std::string where = what + ": property " + code;
        // Called only in the branches that need text, so a property with an unknown code may hold
        // a value of another type without being refused.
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
        } else if (code == "qualifier2") {
            p.qualifier2 = text();
        } else if (code == "status") {
            // The flag is set but not cleared: a later status of "active" does not bring back a
            // concept that another property has retired.
            p.inactive = p.inactive || text() == "retired";
        } else if (code == "inactive") {
            if (value == nullptr || !value->is_boolean())
                refuse(where + " is not a boolean");
            p.inactive = p.inactive || value->get<bool>();
        } else if (code == "dateFin") {
            // before() stands on the left so that the date is checked even when the concept is
            // already inactive.
            p.inactive = before(text(), today, what) || p.inactive;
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
    // The result refers into `root`, which must outlive it.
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
        refuse("a " + type + ", where a CodeSystem or a Bundle holding one is expected");
    std::vector<const json*> found, named;
    std::string ids;
    auto entries = root.find("entry");
    if (entries != root.end() && entries->is_array()) {
        for (const json& entry : *entries) {
            // The const operator[] used next requires the key to exist, so its presence is tested
            // first.
            if (!entry.is_object() || !entry.contains("resource"))
                continue;
            const json& r = entry["resource"];
            if (!r.is_object() || r.value("resourceType", json()) != "CodeSystem")
                continue;
            // The id is first fetched as json because asking for a string would throw a type_error
            // on another type, and read_release() does not catch that around read(). Such an id
            // counts as empty.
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
               (ids.empty() ? "" : " (it holds " + ids + ")"));
    if (found.empty())
        refuse("the Bundle holds no CodeSystem");
    refuse("the Bundle holds " + std::to_string(found.size()) + " CodeSystems (" + ids +
           "): name one with --table");
}

// Fills `release` as it goes and may throw halfway, so the caller passes a scratch object.
void read(const json& root, const ReleaseOptions& options, Release& release)
{
    const json& cs = code_system(root, options);
    // In a Bundle, code_system() checked the versions of the Bundle alone; the CodeSystem inside
    // states its own.
    check_versions(cs, "the CodeSystem");
    release.id = string_member(cs, "id", "the CodeSystem");
    release.version = string_member(cs, "version", "the CodeSystem");
    // An absent content is accepted; "fragment", for example, is refused.
    if (std::string content = string_member(cs, "content", "the CodeSystem");
        !content.empty() && content != "complete")
        refuse("the CodeSystem's content is " + quote(content) +
               ": it does not hold every concept, and a table is replaced whole");

    release.table = options.table.empty()
                        ? dictionary_bytes(release.id, "the CodeSystem's id")
                        : options.table;
    // A name from the options has not been through dictionary_bytes(), so it is tested here.
    if (std::string why = uncarriable(release.table); !why.empty())
        refuse("the table name " + quote(to_utf8(release.table)) + ": " + why);
    if (release.table.empty())
        refuse("the CodeSystem has no id: name the table with --table");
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

    // Concepts in order, each before its children, without recursion.
    std::vector<std::pair<const json*, std::size_t>> stack;
    // Each stack entry is a concept list and the index of its next concept. An absent list adds
    // nothing; an empty one is popped on the next turn. Deep nesting grows this vector, not the
    // call stack.
    auto push = [&](const json& parent, const std::string& what) {
        auto list = parent.find("concept");
        if (list == parent.end())
            return;
        if (!list->is_array())
            refuse(what + ": concept is not a list");
        stack.emplace_back(&*list, 0);
    };
    push(cs, "the CodeSystem");
    std::unordered_map<std::string, std::size_t> seen;   // concept code to its number
    std::size_t number = 0;
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        // `next` must advance before push() below, which can reallocate the stack and leave `list`
        // and `next` dangling. `c` stays valid because it refers to the JSON tree.
        const json& c = (*list)[next++];
        // Counts from 1 in document order, left-out concepts included: A with children B and C,
        // followed by D, gives 1, 2, 3, 4.
        ++number;
        std::string what = "concept " + std::to_string(number);
        if (!c.is_object())
            refuse(what + " is not an object");
        auto code = c.find("code");
        if (code == c.end() || !code->is_string() || code->get<std::string>().empty())
            refuse(what + " has no code");
        ReleaseRecord r;
        r.concept_code = code->get<std::string>();
        what = "concept " + quote(r.concept_code);
        // Codes must be unique over the whole tree, not just among siblings. The test comes before
        // the inactive one, so a retired duplicate is refused too.
        if (auto [at, fresh] = seen.emplace(r.concept_code, number); !fresh)
            refuse("the code " + quote(r.concept_code) + " twice: concepts " +
                   std::to_string(at->second) + " and " + std::to_string(number));
        Properties p = properties_of(c, options.today, what);
        // Children are pushed before the parent can be left out, so active concepts under an
        // inactive one are still read.
        push(c, what);
        if (p.inactive && !options.include_inactive) {
            release.left_out.push_back(r.concept_code);
            continue;
        }
        // `concept_code` keeps the resource's UTF-8 code, while `code` takes the stored one if
        // given: the concept "75|A|" can have storedCode "75" and qualifier1 "A".
        r.code = dictionary_bytes(p.has_code ? p.code : r.concept_code, what + ": its code");
        r.qualifier1 = dictionary_bytes(p.qualifier1, what + ": its qualifier1");
        r.qualifier2 = dictionary_bytes(p.qualifier2, what + ": its qualifier2");
        r.label = dictionary_bytes(string_member(c, "display", what), what + ": its display");
        // Needs the converted code and qualifiers set above. The label too is measured in
        // dictionary bytes, where é takes one byte instead of UTF-8's two.
        std::size_t room = room_for_label(release.table, r);
        if (r.label.size() > room)
            refuse(what + ": its display is " + std::to_string(r.label.size()) +
                   " characters long; a line of table " + to_utf8(release.table) +
                   " with this code leaves room for " + std::to_string(room));
        // Tested before adding, so exactly the maximum is accepted; left-out concepts do not
        // count.
        if (release.records.size() == Store::kMaxRunRecords)
            refuse("more than " + std::to_string(Store::kMaxRunRecords) +
                   " concepts: more than a table holds");
        release.records.push_back(std::move(r));
    }
}

}  // namespace

bool read_release(std::string_view text, const ReleaseOptions& options, Release& release,
                  std::string& error)
{
    // Tested before parsing, so an oversized text is not built into a JSON tree. The shift by 20
    // turns bytes into MiB.
    if (text.size() > kMaxReleaseBytes) {
        error = "larger than " + std::to_string(kMaxReleaseBytes >> 20) +
                " MiB: not a release of one table";
        return false;
    }
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...".
        std::string what = e.what();
        // Drops the bracketed prefix and the space after it; a message without one is kept whole.
        std::size_t end = what.find("] ");
        error = "not JSON: " + (end == std::string::npos ? what : what.substr(end + 2));
        return false;
    }
    Release r;
    try {
        read(root, options, r);
    } catch (const Refusal& refusal) {
        error = refusal.message;
        return false;
    }
    release = std::move(r);
    return true;
}

}  // namespace veltorix::fhir
