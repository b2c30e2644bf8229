// The dictionary as HL7 FHIR R4 terminology: one CodeSystem per code table.
//
// A Terminology is built from a loaded Library and is read-only afterwards,
// by any number of threads. It holds, for every code table (every table that
// NOM_TABLE lists, but NOM_TABLE, NOM_CHAMP and G999, in dictionary order),
// what a CodeSystem says of it and one concept per record, in table order.
// Its strings point into the Library's store: the Library must stay loaded
// for as long as the Terminology is used.
//
// Concept codes. FHIR wants a code unique within its CodeSystem, made of
// non-blank characters with single spaces between them; a table may hold
// several records with one code (told apart by their qualifiers, or the same
// record twice). The concept code of a record, in UTF-8:
//
//   - its code as it is, when both qualifiers are empty, the record is the
//     first of its table with that code and empty qualifiers, and the code
//     is not empty, holds no "|" and is a FHIR code (no leading, trailing or
//     double space);
//   - otherwise  code "|" qualifier1 "|" qualifier2, each with "%", "|",
//     the space and the bytes FHIR cannot carry (fhir/strings.h) written
//     %XX (%25, %7C, %20, %A0...); and when an earlier record of the
//     table has the same code and qualifiers, "|" n after it, n (2, 3, ...)
//     being the record's rank among them.
//
// So "75" stays "75"; G102's code "30" with first qualifier "3" is "30|3|";
// a second "75" with empty qualifiers is "75|||2"; a code "7 A" with a
// wildcard "*" is "7%20A|*|". The rule is reversible (decode_concept_code)
// and a form that it would not write decodes to nothing.
#ifndef VELTORIX_FHIR_TERMINOLOGY_H
#define VELTORIX_FHIR_TERMINOLOGY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace veltorix {
class Library;
struct DirectoryEntry;
}  // namespace veltorix

namespace veltorix::fhir {

// JSON with its members in the order they were written (resourceType first).
using Json = nlohmann::ordered_json;

// A reserved name that never resolves: a site sets its own base.
inline constexpr char kDefaultCanonical[] = "https://hlx.invalid/fhir";
inline constexpr char kFhirVersion[] = "4.0.1";
// Where this mapping's own extensions and concept properties are defined,
// whatever a site's base: their names never change.
inline constexpr char kDefinitionBase[] = "https://hlx.invalid/fhir/";
// The whole Version label, and the edition's checksum, as CodeSystem
// extensions (valueString).
inline constexpr char kVersionLabelExtension[] =
    "https://hlx.invalid/fhir/StructureDefinition/version-label";
inline constexpr char kChecksumExtension[] =
    "https://hlx.invalid/fhir/StructureDefinition/edition-checksum";
// Who publishes the tables: the card scheme.
inline constexpr char kPublisher[] = "HLX";
inline constexpr char kLanguage[] = "fr-FR";

// A record's key: its code and qualifiers as stored (dictionary bytes), and
// its rank among the records of its table with the same three (1 for the
// first).
struct RecordKey {
    std::string code;
    std::string qualifier1;
    std::string qualifier2;
    unsigned rank = 1;
};

// The concept code of a record (see above).
std::string concept_code(const RecordKey& key);
// The key that a concept code stands for; false when no key gives it.
bool decode_concept_code(std::string_view concept_code, RecordKey& key);

struct Concept {
    // The record as stored, dictionary bytes.
    std::string_view code;
    std::string_view qualifier1;
    std::string_view qualifier2;
    std::string_view label;
    std::uint16_t position;     // 1 for the table's first record
    std::string concept_code;   // UTF-8, unique in its CodeSystem
    // The concept's one display, wherever FHIR shows it: its own label as
    // display_of (fhir/strings.h) gives it, without trailing spaces, a
    // stand-in for what FHIR cannot carry; "" when nothing is left.
    std::string display;
    // An earlier record answers every lookup that this one matches, so no
    // lookup ever returns this one's label: the concept is inactive and not
    // selectable.
    bool hidden = false;
};

struct CodeSystem {
    std::string id;             // the table name
    std::string url;            // BASE/CodeSystem/<id>
    std::string value_set_url;  // BASE/ValueSet/<id>
    std::string title;          // NOM_TABLE's description, UTF-8 ("" when none)
    std::string description;    // NOM_CHAMP's field description, UTF-8 ("" when none)
    std::string version;        // the edition's number, UTF-8 ("" when none)
    std::string date;           // the edition's date, YYYY-MM-DD ("" when none)
    std::string version_label;  // the whole Version label, UTF-8 ("" when none)
    std::string checksum;       // the edition's checksum, UTF-8 ("" when none)
    const DirectoryEntry* entry = nullptr;   // the table's run in the store
    std::vector<Concept> concepts;           // in table order

    std::size_t count() const { return concepts.size(); }
    // The concept of that concept code, or null.
    const Concept* find(std::string_view concept_code) const;

    // The CodeSystem resource, as zev export --format fhir writes it.
    Json resource() const;
    // The value set of all its codes.
    Json value_set() const;

    // Concept code to index in `concepts`.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept;
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;

private:
    Json metadata(const char* type, const std::string& resource_url) const;
};

// Why nothing was built, or what was left out: the table, the record
// (position 0 for the table itself) and what is wrong.
struct Error {
    std::string table;            // dictionary bytes
    std::uint16_t position = 0;
    std::string code;             // the record's code, dictionary bytes
    std::string message;          // UTF-8
    // "table G09, record 3 (code 75): ..." in UTF-8.
    std::string text() const;
};

struct Options {
    std::string canonical = kDefaultCanonical;   // without a trailing "/"
    std::vector<std::string> tables;             // only these (in dictionary order); empty: all
};

class Terminology {
public:
    // Loads `library` unless it is loaded, and builds the CodeSystems; false
    // with `error` set when a table asked for is not a code table that FHIR
    // carries, the canonical base is not a URL, or the load fails. Every
    // record is carried, with stand-ins where FHIR cannot hold its bytes; a
    // table whose name is not a FHIR id is left out, with a warning.
    static bool build(Library& library, const Options& options, Terminology& out, Error& error);

    const std::vector<CodeSystem>& code_systems() const { return code_systems_; }
    const CodeSystem* by_id(std::string_view id) const;
    const CodeSystem* by_url(std::string_view url) const;
    const std::string& canonical() const { return canonical_; }
    // The edition's number, and its whole Version label, UTF-8 ("" when none).
    const std::string& version() const { return version_; }
    const std::string& version_label() const { return version_label_; }
    // What was left out of FHIR, for the caller to log.
    const std::vector<Error>& warnings() const { return warnings_; }

    // The Bundle (type collection) of every CodeSystem, in order.
    Json bundle() const;

private:
    // Ids and urls to index in code_systems_.
    using Index = std::unordered_map<std::string, std::size_t, CodeSystem::Hash, std::equal_to<>>;

    std::string canonical_;
    std::string version_;
    std::string version_label_;
    std::vector<Error> warnings_;
    std::vector<CodeSystem> code_systems_;
    Index by_id_;
    Index by_url_;
};

}  // namespace veltorix::fhir

#endif
