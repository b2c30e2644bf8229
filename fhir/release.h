// A release of a nomenclature as FHIR R4 JSON, read as the records of one
// table: the reverse of the CodeSystem mapping (terminology.h).
//
// The input is a CodeSystem, or a Bundle that holds it. Nested concepts are
// taken in order, each before its children. A concept's record is the one
// its concept code names by the concept code rule (a plain code: that code,
// no qualifiers); its storedCode, qualifier1 and qualifier2 properties, when
// given, must say the same, and a rank (|2) must be the concept's among
// those with its code and qualifiers. Its label is its storedLabel property
// (escaped, fhir/strings.h), which must show as its display, else its
// display, empty when it has none. A concept no longer in use (property
// status "retired", a dateFin before today, or inactive true when no earlier
// record answers for it) is left out unless asked for, and counted.
//
// The JSON is read with bounds (fhir/json_text.h): nesting, keys given
// twice, and only the members the mapping reads are built.
#ifndef VELTORIX_FHIR_RELEASE_H
#define VELTORIX_FHIR_RELEASE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltorix::fhir {

// The largest release read: a table holds at most 65,535 records, each of
// a line at most; a release of a table is far smaller than this.
inline constexpr std::size_t kMaxReleaseBytes = 64u << 20;

struct ReleaseRecord {
    std::string concept_code;   // UTF-8, as given
    // Dictionary bytes.
    std::string code;
    std::string qualifier1;
    std::string qualifier2;
    std::string label;
};

struct Release {
    std::string id;            // the CodeSystem's id, UTF-8 ("" when none)
    std::string table;         // the table its records go to, dictionary bytes
    std::string title;         // its title, dictionary bytes ("" when none)
    std::string description;   // its description, dictionary bytes ("" when none)
    std::string version;       // its version, UTF-8 ("" when none)
    // The whole Version label its extension carries, dictionary bytes ("" when
    // none): the label of the edition it was exported from.
    std::string version_label;
    std::vector<ReleaseRecord> records;
    std::vector<std::string> left_out;   // the concept codes of the inactive concepts left out
};

struct ReleaseOptions {
    std::string table;              // dictionary bytes; "" for the CodeSystem's id
    bool include_inactive = false;
    std::string today;              // YYYY-MM-DD, for dateFin
};

// Reads `json` into `release`; false with `error` (UTF-8, one line, naming
// the concept where there is one) when the text is not JSON, not a FHIR R4
// CodeSystem or a Bundle with exactly one (or, of several, one whose id is
// the table asked for),
// has two concepts with one code, or a concept that a record cannot hold:
// a code or string with a control character, a display with a character
// that ISO 8859-1 (with 0x92 for ’) has no byte for (or a C1 control), or
// longer than a line of the table leaves room for, or an id that is not a
// FHIR id.
bool read_release(std::string_view json, const ReleaseOptions& options, Release& release,
                  std::string& error);
// The same, letting go of `json` once it is parsed, before its records are
// made.
bool read_release(std::string&& json, const ReleaseOptions& options, Release& release,
                  std::string& error);

}  // namespace veltorix::fhir

#endif
