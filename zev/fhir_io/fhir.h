// zev export --format fhir and zev import --format fhir: the dictionary as
// FHIR R4 CodeSystems, and a table updated from a release of its
// nomenclature (fhir/terminology.h, fhir/release.h).
#ifndef VELTORIX_ZEV_FHIR_H
#define VELTORIX_ZEV_FHIR_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "writing/sealing.h"

namespace veltorix {
class Store;
}

namespace zev {

struct FhirExportOptions {
    std::string format = "tsv";   // --format: tsv or fhir
    std::vector<std::string> tables;   // UTF-8, as given
    std::string canonical;
};
// --format, --table and --canonical.
void add_fhir_export_options(CLI::App& command, FhirExportOptions& options);
// The dictionary that the library answers from `file`, or from the built-in
// text, or with neither from the installed dictionary; `out` "" or "-" for
// standard output; `force` as export's --force.
int run_fhir_export(const std::string& file, bool builtin, const std::string& out, bool force,
                    const FhirExportOptions& options);

struct FhirImportOptions {
    std::string format = "tsv";   // --format: tsv or fhir
    std::string into;            // the dictionary file the release updates
    std::string table;           // UTF-8; "" for the CodeSystem's id
    bool include_inactive = false;
    bool new_table = false;      // --new-table: the table may be new
    bool allow_empty = false;    // --allow-empty: the release may empty the table
    bool has_version_label = false;
    std::string version_label;   // UTF-8
};
// --format, --into, --table, --include-inactive, --new-table, --allow-empty
// and --version-label.
void add_fhir_import_options(CLI::App& command, FhirImportOptions& options);
// `seal.file` is the release, `seal.out` the file written.
int run_fhir_import(const SealOptions& seal, const FhirImportOptions& options);

// " (did you mean G14?)" for a code table `table` (UTF-8) that `store` does
// not have, by the rule every zev command suggests a table with
// (nearest_table); "" when none is near.
std::string nearest_tables(const veltorix::Store& store, const std::string& table);

// --format tsv (the default) or fhir, `fhir` saying what fhir means.
void add_format_choice(CLI::App& command, std::string& format, const char* fhir);

// Whether the options of --format fhir were given without it: false, with
// the message written, when they were.
bool fhir_options_unused(const CLI::App& command, const std::vector<const char*>& names);

}  // namespace zev

#endif
