/*
 * Turns the dictionary's directory into CodeSystem values and writes those as FHIR JSON.
 * Terminology::build hands the work to builds, which checks the options, loads the library, reads
 * the edition's version, then walks the directory; fill_concepts encodes, ranks and indexes the
 * records of each table kept. The result reaches the caller's object only once every step has
 * succeeded. Rendering comes after: resource, value_set and bundle read what was stored, and make
 * new JSON at each call. In that JSON, optional members without a value are left out rather than
 * written empty.
 */
#include "fhir/terminology.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "dictionary/library.h"
#include "dictionary/names.h"
#include "dictionary/store.h"
#include "fhir/hiding.h"
#include "fhir/strings.h"
#include "fhir/version_label.h"
#include "programs/charset.h"

namespace veltorix::fhir {

namespace {

// Every query's buffers: a string of the dictionary has at most a line's
// characters.
constexpr std::size_t kBuffer = 1024;

// An absolute URL of printable ASCII: a scheme, ":", something.
bool is_canonical_base(std::string_view s)
{
    // The first colon ends the scheme, so a later one, as before a port, is an ordinary character.
    // ":x" and "http:" are both refused, having nothing on one side.
    std::size_t colon = s.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == s.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c <= ' ' || c > '~')
            return false;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool scheme_char = letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The scheme's first character must be a letter, the others may be digits, "+", "-" or
        // ".": "a1:b" passes, "1a:b" does not.
        if (i < colon && !(i == 0 ? letter : scheme_char))
            return false;
    }
    return true;
}

// A catalogue's label for a table, through the library's own query; "" when
// it has none.
std::string catalogue_label(Library& library, const char* catalogue, const std::string& table)
{
    // The query takes writable strings and trims them in place, so it is given copies. Both
    // qualifiers are asked for empty.
    char t[kBuffer], code[kBuffer], q1[kBuffer] = "", q2[kBuffer] = "", label[kBuffer];
    std::snprintf(t, sizeof t, "%s", catalogue);
    std::snprintf(code, sizeof code, "%s", table.c_str());
    std::uint16_t status, length;
    // A refused call writes neither the length nor the label, which are uninitialised here, so
    // they are read only after kOk.
    if (library.lecture_libelle(&status, t, code, q1, q2, &length, label) != kOk)
        return "";
    return std::string(label, length);
}

// These three tables describe the dictionary itself. The comparison is of whole names, byte for
// byte.
bool is_code_table(std::string_view name)
{
    return name != kTableCatalogue && name != kFieldCatalogue && name != kInformationTable;
}

// A text that FHIR wants non-empty, or nothing: strings of the dictionary
// that are empty are left out of the resources.
template <class J>
void put_text(J& j, const char* key, const std::string& text)
{
    if (!text.empty())
        j[key] = text;
}

// A concept property's definition; `uri` "" for this mapping's own (defined
// under kDefinitionBase).
Json property(const char* code, const char* uri, const char* description, const char* type)
{
    Json p;
    p["code"] = code;
    // kDefinitionBase ends with its own "/", so none is added: "wildcard" gives the base followed
    // by "concept-properties#wildcard". `uri` may be empty but not null.
    p["uri"] = *uri != '\0' ? std::string(uri)
                            : std::string(kDefinitionBase) + "concept-properties#" + code;
    p["description"] = description;
    p["type"] = type;
    return p;
}

Json extension(const char* url, const std::string& value)
{
    Json e;
    e["url"] = url;
    e["valueString"] = value;
    return e;
}

Json profile(const char* type)
{
    Json meta;
    // The profile is tied to one FHIR version after a "|", as in "CodeSystem|4.0.1".
    meta["profile"] = Json::array({std::string("http://hl7.org/fhir/StructureDefinition/") +
                                   type + "|" + kFhirVersion});
    return meta;
}

// The concept property `code` with its value.
template <class V>
Json concept_property(const char* code, const char* value_key, V value)
{
    Json p;
    p["code"] = code;
    p[value_key] = std::move(value);
    return p;
}

// Fills `cs` from its table's run, in one pass.
bool fill_concepts(CodeSystem& cs, Error& error)
{
    const DirectoryEntry& entry = *cs.entry;
    cs.concepts.reserve(entry.count);
    cs.index.reserve(entry.count);
    // Worked out once for the whole run, in table order: the record at position 1 is element 0.
    const std::vector<bool> hidden = hidden_records(entry);
    Ranks ranks;
    ranks.reserve(entry.count);
    const Record* record = entry.first;
    // The count keeps the walk inside this table's run, and a null record ends it should the list
    // stop sooner.
    for (std::uint16_t position = 1; record != nullptr && position <= entry.count;
         ++position, record = record->next) {
        Concept c;
        c.code = record->code;
        c.qualifier1 = record->qualifier1;
        c.qualifier2 = record->qualifier2;
        c.label = record->label;
        c.position = position;
        c.hidden = hidden[position - 1];
        // The rank counts the equal keys already added, so each record must be added once, in
        // table order. Three records "75" with empty qualifiers get ranks 1, 2 and 3, and the
        // codes "75", "75|||2" and "75|||3".
        RecordKey key{std::string(c.code), std::string(c.qualifier1), std::string(c.qualifier2),
                      ranks.add(c.code, c.qualifier1, c.qualifier2)};
        c.concept_code = concept_code(key);
        c.display = display_of(c.label);
        // The size before push_back is the index this concept is about to take, so the emplace
        // must come first; it also needs the concept code before `c` is moved away. A code already
        // present fails the whole build, since find could reach only one of the two.
        if (!cs.index.emplace(c.concept_code, cs.concepts.size()).second) {
            error = {cs.id, position, std::string(c.code),
                     "its concept code " + c.concept_code + " is taken"};
            return false;
        }
        cs.concepts.push_back(std::move(c));
    }
    return true;
}

// What a build gives beside the CodeSystems.
struct Built {
    std::string canonical;
    std::string version;
    std::string version_label;
    // Tables left out without failing the build.
    std::vector<Error> warnings;
};

// Fills `built` and `code_systems` as it goes, so after a false both may hold part of a result;
// the caller must discard them.
bool builds(Library& library, const Options& options, Built& built,
            std::vector<CodeSystem>& code_systems, Error& error)
{
    std::string& canonical = built.canonical;
    canonical = options.canonical;
    while (!canonical.empty() && canonical.back() == '/')
        canonical.pop_back();
    if (!is_canonical_base(canonical)) {
        error = {"", 0, "", "the canonical base \"" + to_utf8(options.canonical) +
                            "\" is not an absolute URL of printable ASCII"};
        return false;
    }
    // Must come before version_tables and store() below. A kOk also covers a dictionary file given
    // up for the built-in text: only the load status tells them apart, and it is not consulted
    // here.
    if (library.ensure_loaded() != kOk) {
        error = {"", 0, "", "the dictionary cannot be loaded: out of memory"};
        return false;
    }

    char label[kBuffer], checksum[kBuffer];
    std::uint16_t status, tables;
    // With no information table, version_tables leaves both buffers untouched; emptied first, they
    // then read as no version and no checksum.
    label[0] = checksum[0] = '\0';
    library.version_tables(&status, label, checksum, &tables);
    // The exact label is kept with its escapes, but the display form is what gets parsed: a
    // no-break space there has become a plain space, and trailing spaces that would spoil the
    // date's length are gone.
    built.version_label = escaped_text(label);
    EditionVersion edition = parse_version_label(display_of(label));
    built.version = edition.number;
    const std::string checksum_text = display_of(checksum);

    const Store& store = library.store();
    // Names asked for are checked before any table is built. G999 may well be in the directory and
    // is still refused.
    for (const std::string& asked : options.tables) {
        const DirectoryEntry* entry = store.find_table(asked.c_str());
        if (entry == nullptr || !is_code_table(asked)) {
            error = {asked, 0, "", "not a code table of the dictionary"};
            return false;
        }
    }
    // The walk follows the directory and not options.tables, so the order asked for has no effect
    // and a table named twice is built once.
    for (std::uint16_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& entry = store.entry(i);
        std::string name = entry.table;
        // The first run of a table that NOM_TABLE lists: the only one a
        // lookup reaches.
        if (store.find_table(entry.table) != &entry || !is_code_table(name))
            continue;
        if (!options.tables.empty() &&
            std::find(options.tables.begin(), options.tables.end(), name) == options.tables.end())
            continue;
        if (!is_fhir_id(name)) {
            Error why{name, 0, "", "left out of FHIR: its name is not a FHIR id (1 to 64 "
                                   "letters, digits, \"-\" and \".\")"};
            // The same bad name is an error when tables were asked for, as this one must then be
            // among them, and only a warning when all are exported.
            if (!options.tables.empty()) {
                error = why;
                return false;
            }
            built.warnings.push_back(std::move(why));
            continue;
        }
        CodeSystem cs;
        cs.id = name;
        // The name needs no URL escaping: is_fhir_id has limited it to letters, digits, "-" and
        // ".".
        cs.url = canonical + "/CodeSystem/" + name;
        cs.value_set_url = canonical + "/ValueSet/" + name;
        // The table's name is the code looked up in both catalogues, one for the title and the
        // other for the description.
        cs.title = display_of(catalogue_label(library, kTableCatalogue, name));
        cs.description = display_of(catalogue_label(library, kFieldCatalogue, name));
        cs.version = edition.number;
        cs.date = edition.date;
        cs.version_label = built.version_label;
        cs.checksum = checksum_text;
        cs.entry = &entry;
        if (!fill_concepts(cs, error))
            return false;
        code_systems.push_back(std::move(cs));
    }
    return true;
}

}  // namespace

// Hashing through string_view, with is_transparent and std::equal_to<>, lets the maps be searched
// by a view without building a std::string.
std::size_t CodeSystem::Hash::operator()(std::string_view s) const noexcept
{
    return std::hash<std::string_view>{}(s);
}

// Takes the concept code, not the stored one: a second "75" is found as "75|||2". The pointer is
// into `concepts` and lasts until that vector changes.
const Concept* CodeSystem::find(std::string_view code) const
{
    auto it = index.find(code);
    return it == index.end() ? nullptr : &concepts[it->second];
}

// What a CodeSystem and its value set both begin with: the tables as the
// national ones they are.
Json CodeSystem::metadata(const char* type, const std::string& resource_url) const
{
    // Members come out in the order they are assigned, so moving a line here moves it in the
    // resource.
    Json j;
    j["resourceType"] = type;
    j["id"] = id;
    j["meta"] = profile(type);
    j["language"] = kLanguage;
    Json extensions = Json::array();
    // FHIR JSON allows no empty array, so the member is added only when it has an element. The
    // properties, concepts and bundle entries follow the same rule.
    if (!version_label.empty())
        extensions.push_back(extension(kVersionLabelExtension, version_label));
    if (!checksum.empty())
        extensions.push_back(extension(kChecksumExtension, checksum));
    if (!extensions.empty())
        j["extension"] = std::move(extensions);
    j["url"] = resource_url;
    put_text(j, "version", version);
    j["name"] = id;
    put_text(j, "title", title);
    j["status"] = "active";
    put_text(j, "date", date);
    j["publisher"] = kPublisher;
    put_text(j, "description", description);
    Json country;
    country["system"] = "urn:iso:std:iso:3166";
    country["code"] = "FR";
    Json jurisdiction;
    jurisdiction["coding"] = Json::array({country});
    j["jurisdiction"] = Json::array({jurisdiction});
    return j;
}

Json CodeSystem::resource() const
{
    Json j = metadata("CodeSystem", url);
    j["caseSensitive"] = true;
    j["valueSet"] = value_set_url;
    j["content"] = "complete";
    // Hidden records are counted too, as they are all listed below.
    j["count"] = concepts.size();
    // Each property that a concept carries below must be declared here under the same code and
    // with the matching type.
    j["property"] = Json::array({
        property("storedCode", "", "The code as stored, when the concept code is not it", "string"),
        property("qualifier1", "", "The first qualifier as stored, when not empty", "string"),
        property("qualifier2", "", "The second qualifier as stored, when not empty", "string"),
        property("wildcard", "",
                 "A stored qualifier that begins with \"*\" and so matches any qualifier "
                 "asked for: qualifier1 or qualifier2",
                 "code"),
        property("storedLabel", "",
                 "The label as stored, when the display is not it (trailing spaces, or a "
                 "character FHIR cannot carry): \"%\" and each byte FHIR cannot carry "
                 "written %XX",
                 "string"),
        property("inactive", "http://hl7.org/fhir/concept-properties#inactive",
                 "An earlier record answers every lookup this one matches", "boolean"),
        property("notSelectable", "http://hl7.org/fhir/concept-properties#notSelectable",
                 "No lookup returns this record: an earlier one answers it", "boolean"),
    });
    Json list = Json::array();
    for (const Concept& c : concepts) {
        Json item;
        item["code"] = c.concept_code;
        put_text(item, "display", c.display);
        Json properties = Json::array();
        // Stored strings that FHIR cannot carry are given by the concept
        // code alone.
        auto stored = [&](const char* name, std::string_view bytes) {
            // An empty string gives no property, and neither does one with a byte FHIR cannot
            // carry: such a byte already stands as %XX in the concept code.
            if (!bytes.empty() && uncarriable(bytes).empty())
                properties.push_back(concept_property(name, "valueString", to_utf8(bytes)));
        };
        // Code "30" with first qualifier "3" has the concept code "30|3|", so storedCode "30" is
        // written; a plain "75" needs none.
        if (std::string code = to_utf8(c.code); code != c.concept_code)
            stored("storedCode", c.code);
        stored("qualifier1", c.qualifier1);
        stored("qualifier2", c.qualifier2);
        // Only the first character counts, so "*1" is a wildcard as well. A record may have the
        // property twice, once for each qualifier.
        if (c.qualifier1.starts_with('*'))
            properties.push_back(concept_property("wildcard", "valueCode", "qualifier1"));
        if (c.qualifier2.starts_with('*'))
            properties.push_back(concept_property("wildcard", "valueCode", "qualifier2"));
        // A label "Oui" with two trailing spaces has the display "Oui" and keeps its spaces in
        // storedLabel. "50 %" equals its display and gets no storedLabel, so escapes are to be
        // undone in storedLabel only, never in the display.
        if (to_utf8(c.label) != c.display)
            properties.push_back(concept_property("storedLabel", "valueString",
                                                  escaped_text(c.label)));
        if (c.hidden) {
            properties.push_back(concept_property("inactive", "valueBoolean", true));
            properties.push_back(concept_property("notSelectable", "valueBoolean", true));
        }
        if (!properties.empty())
            item["property"] = std::move(properties);
        list.push_back(std::move(item));
    }
    if (!list.empty())
        j["concept"] = std::move(list);
    return j;
}

Json CodeSystem::value_set() const
{
    Json j = metadata("ValueSet", value_set_url);
    Json include;
    // An include without a filter or a concept list takes every code of the system, hidden ones
    // among them.
    include["system"] = url;
    put_text(include, "version", version);
    j["compose"]["include"] = Json::array({include});
    return j;
}

std::string Error::text() const
{
    // Names in UTF-8, what FHIR cannot carry written \xNN.
    auto shown = [](std::string_view bytes) {
        std::string out;
        for (char c : bytes) {
            // Tested and converted one byte at a time, so one bad byte does not hide the rest of
            // the name.
            if (uncarriable(std::string_view(&c, 1)).empty()) {
                out += to_utf8(std::string_view(&c, 1));
            } else {
                char escape[8];
                // The cast matters where char is signed: 0xA0 would otherwise widen to FFFFFFA0
                // and be cut short by the buffer.
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
                out += escape;
            }
        }
        return out;
    };
    std::string s;
    if (!table.empty())
        s = "table " + shown(table);
    if (position != 0)
        s += ", record " + std::to_string(position) + " (code \"" + shown(code) + "\")";
    // Record 3 of G09 with code 75 reads: table G09, record 3 (code "75"), then the message. An
    // error about no table is the message alone.
    return s.empty() ? message : s + ": " + message;
}

bool Terminology::build(Library& library, const Options& options, Terminology& out,
                        Error& error)
{
    // Built aside and moved at the end, so a failure leaves `out` as it was.
    Terminology t;
    Built built;
    if (!builds(library, options, built, t.code_systems_, error))
        return false;
    t.canonical_ = std::move(built.canonical);
    t.version_ = std::move(built.version);
    t.version_label_ = std::move(built.version_label);
    t.warnings_ = std::move(built.warnings);
    // The maps hold indexes, not pointers, and so stay right when the vector is moved into `out`.
    // Ids are unique because builds keeps one run per table name.
    for (std::size_t i = 0; i < t.code_systems_.size(); ++i) {
        t.by_id_.emplace(t.code_systems_[i].id, i);
        t.by_url_.emplace(t.code_systems_[i].url, i);
    }
    out = std::move(t);
    return true;
}

const CodeSystem* Terminology::by_id(std::string_view id) const
{
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : &code_systems_[it->second];
}

// The url is compared whole: one with "|" and a version after it finds nothing.
const CodeSystem* Terminology::by_url(std::string_view url) const
{
    auto it = by_url_.find(url);
    return it == by_url_.end() ? nullptr : &code_systems_[it->second];
}

Json Terminology::bundle() const
{
    Json j;
    j["resourceType"] = "Bundle";
    j["meta"] = profile("Bundle");
    j["type"] = "collection";
    Json entries = Json::array();
    for (const CodeSystem& cs : code_systems_) {
        Json entry;
        // The entry's fullUrl is the CodeSystem's own canonical url. Value sets are not put in the
        // bundle.
        entry["fullUrl"] = cs.url;
        entry["resource"] = cs.resource();
        entries.push_back(std::move(entry));
    }
    if (!entries.empty())
        j["entry"] = std::move(entries);
    return j;
}

}  // namespace veltorix::fhir
