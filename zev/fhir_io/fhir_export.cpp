// zev export --format fhir: the dictionary as one FHIR R4 Bundle (type
// collection) of CodeSystems, one per code table.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "checking/maintenance.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/session.h"
#include "dictionary/library.h"
#include "fhir/terminology.h"
#include "fhir_io/fhir.h"
#include "programs/charset.h"
#include "writing/files.h"

namespace zev {

namespace {

// The Bundle of `library`'s code tables as text; false with the reason
// written, and `exit_status` set, when it cannot be made.
bool bundle_text(veltorix::Library& library, const FhirExportOptions& options, std::string& text,
                 int& exit_status)
{
    exit_status = kExitNotFound;
    veltorix::fhir::Options fhir;
    if (!options.canonical.empty())
        fhir.canonical = options.canonical;
    for (const std::string& table : options.tables) {
        std::string bytes;
        veltorix::CharsetError bad;
        if (!veltorix::from_utf8(table, bytes, bad)) {
            report("--table: " + bad.message);
            return false;
        }
        fhir.tables.push_back(bytes);
    }
    veltorix::fhir::Terminology terminology;
    veltorix::fhir::Error error;
    if (!veltorix::fhir::Terminology::build(library, fhir, terminology, error)) {
        report(error.text() + "; nothing written");
        return false;
    }
    for (const veltorix::fhir::Error& left_out : terminology.warnings())
        std::fprintf(stderr, "zev: warning: %s\n", left_out.text().c_str());
    text = terminology.bundle().dump(2) + "\n";
    return true;
}

}  // namespace

void add_fhir_export_options(CLI::App& command, FhirExportOptions& options)
{
    add_format_choice(command, options.format,
                      "a FHIR R4 Bundle of CodeSystems, one per code table");
    command.add_option("--table", options.tables,
                       "With --format fhir: only this table (repeatable)")
        ->type_name("T");
    command.add_option("--canonical", options.canonical,
                       std::string("With --format fhir: the base of every url (default ") +
                           veltorix::fhir::kDefaultCanonical + ")")
        ->type_name("BASE");
}

int run_fhir_export(const std::string& file, bool builtin, const std::string& out, bool force,
                    const FhirExportOptions& options)
{
    QueryOptions query;
    query.file = file;
    query.builtin = builtin;
    // A named file that the library would not use is not exported in its
    // name: the built-in text would answer.
    query.strict = !file.empty();
    Session session(query);
    if (!session.load())
        return session.refusal();
    for (const std::string& table : options.tables)
        if (askable_table(session.library().store(), session.input(table).c_str()) == nullptr)
            return table_not_found(session, table);
    std::string text;
    int exit_status = kExitOk;
    if (!bundle_text(session.library(), options, text, exit_status))
        return exit_status;
    if (out.empty() || out == "-")
        return finish(text, kExitOk);
    return write_output(out, text, false, {force, false});
}

}  // namespace zev
