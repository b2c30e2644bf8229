// zev import --format fhir: one table of a dictionary file replaced by the
// concepts of a release, and the result sealed.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checking/changes.h"
#include "checking/findings.h"
#include "checking/maintenance.h"
#include "checking/reading.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/suggest.h"
#include "dictionary/names.h"
#include "fhir/release.h"
#include "fhir_io/fhir.h"
#include "programs/charset.h"
#include "programs/folding.h"
#include "programs/status.h"
#include "writing/files.h"

namespace zev {

namespace {

using veltorix::fhir::Release;
using veltorix::fhir::ReleaseRecord;

// Today's date in UTC, YYYY-MM-DD: a dateFin before it has passed.
std::string today()
{
    std::time_t now = std::time(nullptr);
    std::tm* utc = std::gmtime(&now);
    char date[16] = "9999-12-31";
    if (utc != nullptr)
        std::strftime(date, sizeof date, "%Y-%m-%d", utc);
    return date;
}

// A line of dictionary text: the six columns, the length column the
// label's length, CR LF.
std::string text_line(std::string_view table, std::string_view code, std::string_view q1,
                      std::string_view q2, std::string_view label)
{
    std::string line;
    for (std::string_view column : {table, code, q1, q2})
        (line += column) += '\t';
    return line + std::to_string(label.size()) + "\t" + std::string(label) + "\r\n";
}

// Reads the release, at most one byte more than a release may be.
bool read_input(const std::string& path, std::string& bytes)
{
    Input input;
    std::string error;
    if (!input.open(path, error)) {
        report(error);
        return false;
    }
    while (bytes.size() <= veltorix::fhir::kMaxReleaseBytes &&
           input.read(bytes, veltorix::fhir::kMaxReleaseBytes + 1 - bytes.size()) != 0) {
    }
    if (input.failed()) {
        report("cannot read " + input.name());
        return false;
    }
    return true;
}

// Reads the release in `path`; false, with the reason told, when it cannot
// be read. Its text is let go before the dictionary is read.
bool read_release_file(const std::string& path, const veltorix::fhir::ReleaseOptions& options,
                       Release& release)
{
    std::string json;
    if (!read_input(path, json))
        return false;
    std::string error;
    if (!veltorix::fhir::read_release(std::move(json), options, release, error)) {
        report(input_name(path) + ": " + error + "; nothing written");
        return false;
    }
    return true;
}

// Where the records of a table stand in a text.
struct Place {
    std::size_t first = 0, end = 0;   // its run's lines [first, end); first == end: none
    bool listed = false;              // NOM_TABLE lists it
};

// The lines of the first run of `table`, and whether catalogue `catalogue`
// lists it; the insertion points for what is missing.
struct Layout {
    Place table;
    bool in_field_catalogue = false;
    std::size_t catalogue_end = 0, field_catalogue_end = 0;   // where a listing goes
    bool has_catalogue = false, has_field_catalogue = false;
    std::size_t information = 0;       // the first line of G999 (or the end)
    std::size_t version_line = 0;      // the Version line of G999, when found
    bool has_version = false;
};

Layout layout_of(const Reading& reading, const std::string& table)
{
    Layout l;
    Lines lines = reading.lines();
    l.information = lines.size();
    // The first run of each name: its directory entry.
    std::vector<bool> first_run(reading.store().directory_count(), false);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < first_run.size(); ++i) {
        std::string name = reading.store().entry(i).table;
        bool fresh = true;
        for (const std::string& s : seen)
            fresh = fresh && s != name;
        first_run[i] = fresh;
        if (fresh)
            seen.push_back(name);
    }
    bool table_found = false, information_found = false;
    for (const Line& line : lines) {
        std::size_t n = line.number - 1;
        if (reading.record(line) == nullptr || !first_run[line.entry])
            continue;
        std::string_view name = reading.table(line);
        std::string_view code = reading.record(line)->code;
        bool plain = reading.record(line)->qualifier1[0] == '\0' && reading.record(line)->qualifier2[0] == '\0';
        if (name == table) {
            if (!table_found)
                l.table.first = n;
            table_found = true;
            l.table.end = n + 1;
        } else if (name == veltorix::kTableCatalogue) {
            l.has_catalogue = true;
            l.table.listed = l.table.listed || code == table;
            // A new table's listing goes before G999's, which ends the catalogue.
            if (code != veltorix::kInformationTable || l.catalogue_end == 0)
                l.catalogue_end = code == veltorix::kInformationTable ? n : n + 1;
        } else if (name == veltorix::kFieldCatalogue) {
            l.has_field_catalogue = true;
            l.in_field_catalogue = l.in_field_catalogue || code == table;
            if (code != veltorix::kInformationTable || l.field_catalogue_end == 0)
                l.field_catalogue_end = code == veltorix::kInformationTable ? n : n + 1;
        } else if (name == veltorix::kInformationTable) {
            if (!information_found)
                l.information = n;
            information_found = true;
            if (!l.has_version && code == veltorix::kVersionCode && plain) {
                l.has_version = true;
                l.version_line = n;
            }
        }
    }
    if (!table_found)
        l.table.first = l.table.end = l.information;
    return l;
}

// The text with the release's records in place of the table's. A table
// that NOM_TABLE does not list is new: it is listed in NOM_TABLE and
// NOM_CHAMP (unless that has it already), before their G999 lines.
std::string updated_text(const Reading& reading, const Release& release,
                         const FhirImportOptions& options, const std::string& version_label)
{
    const std::string& table = release.table;
    Layout l = layout_of(reading, table);
    Lines lines = reading.lines();
    std::string records;
    for (const ReleaseRecord& r : release.records)
        records += text_line(table, r.code, r.qualifier1, r.qualifier2, r.label);

    std::string out;
    out.reserve(reading.bytes().size() + records.size());
    Lines::iterator next = lines.begin();
    for (std::size_t n = 0; n <= lines.size(); ++n) {
        // What goes before line n.
        if (n == l.catalogue_end && l.has_catalogue && !l.table.listed)
            out += text_line(veltorix::kTableCatalogue, table, "", "", release.title);
        if (n == l.field_catalogue_end && l.has_field_catalogue && !l.table.listed &&
            !l.in_field_catalogue)
            out += text_line(veltorix::kFieldCatalogue, table, "", "", release.description);
        if (n == l.table.first)
            out += records;
        if (n == l.information && options.has_version_label && !l.has_version)
            out += text_line(veltorix::kInformationTable, veltorix::kVersionCode, "", "",
                             version_label);
        if (n == lines.size())
            break;
        const Line line = *next;
        ++next;
        if (n >= l.table.first && n < l.table.end)
            continue;
        if (options.has_version_label && l.has_version && n == l.version_line) {
            out += text_line(veltorix::kInformationTable, veltorix::kVersionCode, "", "",
                             version_label);
            continue;
        }
        out += reading.raw(line);
        if (!line.ended)
            out += "\r\n";
    }
    return out;
}

std::string plural(std::size_t n, const char* one, const char* many)
{
    return num(n) + " " + (n == 1 ? one : many);
}

// Why the release cannot go into the dictionary as it stands, with the
// exit status: a table that is not there (unless --new-table), or one it
// would empty (unless --allow-empty); "" when it can.
std::string misfit(const Reading& before, const Release& release, const FhirImportOptions& options,
                   int& exit_status)
{
    const veltorix::Store& store = before.store();
    const std::string table = veltorix::to_utf8(release.table);
    const veltorix::DirectoryEntry* entry = store.find_table(release.table.c_str());
    if (entry == nullptr && !options.new_table) {
        exit_status = kExitNoTable;
        return "the dictionary has no table " + table + nearest_tables(store, table) +
               ": name the table with --table, or add it with --new-table";
    }
    if (entry != nullptr && entry->count != 0 && release.records.empty() && !options.allow_empty) {
        exit_status = kExitUsage;
        return "the release holds no concept for table " + table + (release.left_out.empty() ? "" : " in use") +
               ", so its " + plural(entry->count, "record", "records") +
               " would all go: --allow-empty empties the table";
    }
    return "";
}

}  // namespace

void add_fhir_import_options(CLI::App& command, FhirImportOptions& options)
{
    add_format_choice(command, options.format,
                      "a FHIR R4 CodeSystem, or a Bundle holding it, replaces one table of --into");
    command.add_option("--into", options.into,
                       "With --format fhir: the dictionary file whose table the release "
                       "replaces")
        ->type_name("DICO.ZEV")
        ->check(kFileName);
    command.add_option("--table", options.table,
                       "With --format fhir: the table to replace (default: the CodeSystem's id)")
        ->type_name("T");
    command.add_flag("--include-inactive", options.include_inactive,
                     "With --format fhir: keep the concepts no longer in use");
    command.add_flag("--new-table", options.new_table,
                     "With --format fhir: add the table when the dictionary does not have it");
    command.add_flag("--allow-empty", options.allow_empty,
                     "With --format fhir: let a release with no concept empty the table");
    command.add_option("--version-label", options.version_label,
                       "The new Version label of G999 (added as its first line when it has none); "
                       "with --format fhir, by default the label the release was exported with")
        ->type_name("TEXT")
        ->each([&options](const std::string&) { options.has_version_label = true; });
}

int run_fhir_import(const SealOptions& seal, const FhirImportOptions& options)
{
    if (options.into.empty()) {
        report("--format fhir needs --into DICO.ZEV, the dictionary file to update");
        return kExitUsage;
    }
    for (const std::string* input : {&seal.file, &options.into}) {
        if (std::string why = output_is_input(*input, seal.out); !why.empty()) {
            report(why);
            return kExitNotFound;
        }
    }
    const std::string release_name = input_name(seal.file);
    veltorix::fhir::ReleaseOptions release_options;
    release_options.include_inactive = options.include_inactive;
    release_options.today = today();
    std::string version_label;
    veltorix::CharsetError bad;
    if (!veltorix::from_utf8(options.table, release_options.table, bad)) {
        report("--table: " + bad.message);
        return kExitUsage;
    }
    if (!veltorix::from_utf8(options.version_label, version_label, bad)) {
        report("--version-label, character " + num(bad.column) + ": " + bad.message);
        return kExitUsage;
    }

    Release release;
    if (!read_release_file(seal.file, release_options, release))
        return kExitUsage;

    std::unique_ptr<Reading> before;
    if (!read_or_report(options.into, before))
        return kExitUsage;
    if (before->end() != veltorix::kEndOfText || !before->complete()) {
        for (const std::string& reason : stop_reasons(*before))
            report(options.into + ": " + reason);
        report(options.into + ": not a dictionary text that a load could read; nothing written");
        return kExitNotFound;
    }
    if (before->status() != veltorix::kOk)
        std::fprintf(stderr,
                     "zev: note: %s is not accepted, load status %s; the release is applied "
                     "to it as it stands\n",
                     input_name(options.into).c_str(), veltorix::status_text(before->status()).c_str());
    int refused = kExitOk;
    if (std::string why = misfit(*before, release, options, refused); !why.empty()) {
        report(release_name + " into " + input_name(options.into) + ": " + why +
               "; nothing written");
        return refused;
    }
    // The label the release was exported with, unless one is given.
    FhirImportOptions applied = options;
    if (!applied.has_version_label && !release.version_label.empty()) {
        applied.has_version_label = true;
        version_label = release.version_label;
    }

    // One text at a time: the release's records go once they are in the
    // new text, the dictionary read once its answers are taken (before the
    // new text is read), the new text once it is sealed, the old answers
    // once the changes are counted.
    std::string text = updated_text(*before, release, applied, version_label);
    const std::size_t records = release.records.size();
    std::vector<ReleaseRecord>().swap(release.records);
    auto old = std::make_unique<LabelAnswers>();
    take_label_answers(*before, *old);
    before.reset();
    Sealed sealed;
    int exit_status = kExitOk;
    if (!seal_text(release_name + " into " + input_name(options.into),
                   std::make_unique<Reading>(std::move(text)), seal.force, true, sealed,
                   exit_status))
        return exit_status;

    // What changed, as zev diff counts it, told beside the summary.
    Changes d = count_changes(*old, *sealed.answers);
    old.reset();
    const bool version_changed = d.old_version != d.new_version;
    const std::size_t records_changed = d.added + d.removed + d.changed;
    std::string table = veltorix::to_utf8(release.table);
    std::string change = "table " + table + " from " + release_name + ": " +
                         plural(records, "record", "records") + "; " +
                         num(d.added) + " added, " + num(d.removed) + " removed, " +
                         num(d.changed) + " changed (as zev diff counts them)";
    if (version_changed)
        change += "; the Version label changed";
    change += "\n";
    if (!release.left_out.empty()) {
        change += plural(release.left_out.size(), "concept", "concepts") +
                  " no longer in use left out (--include-inactive keeps them):";
        for (std::size_t i = 0; i < release.left_out.size() && i < 10; ++i)
            change += " " + release.left_out[i];
        change += release.left_out.size() > 10 ? " ...\n" : "\n";
    }
    if (records_changed != 0 && !version_changed)
        std::fprintf(stderr,
                     "zev: warning: records changed but the Version label did not; set a new "
                     "one with --version-label\n");
    SealTarget target{seal.out, {seal.force, seal.backup}, nullptr};
    return write_sealed(target, sealed,
                        change + seal.out + ": written from " + input_name(options.into) +
                            " and " + release_name + " and sealed, ");
}

std::string nearest_tables(const veltorix::Store& store, const std::string& table)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        std::string name = store.entry(i).table;
        if (store.find_table(name.c_str()) == &store.entry(i) &&
            name != veltorix::kTableCatalogue && name != veltorix::kFieldCatalogue &&
            name != veltorix::kInformationTable)
            names.push_back(veltorix::to_utf8(name));
    }
    std::string near = nearest_table(table, names);
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

void add_format_choice(CLI::App& command, std::string& format, const char* fhir)
{
    command.add_option("--format", format, std::string("tsv (the default), or fhir: ") + fhir)
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"tsv", "fhir"}));
}

bool fhir_options_unused(const CLI::App& command, const std::vector<const char*>& names)
{
    for (const char* name : names) {
        if (command.count(name) != 0) {
            report(std::string(name) + " goes with --format fhir");
            return false;
        }
    }
    return true;
}

}  // namespace zev
