// The commands of zev. Each returns the tool's exit status (status.h) and
// writes its report to standard output, its errors to standard error.
#ifndef VELTORIX_TOOLS_ZEV_COMMANDS_H
#define VELTORIX_TOOLS_ZEV_COMMANDS_H

#include <cstdint>
#include <string>

namespace zev {

// What every query is asked with.
struct QueryOptions {
    std::string file;   // answer from this dictionary file instead of the installed one
    bool raw = false;   // strings as stored (ISO 8859-1), not UTF-8, in and out
    bool json = false;  // --format json: one JSON value, strings in UTF-8
};

// Queries, through the library's four dictionary queries.
int run_label(const QueryOptions& options, const std::string& table, const std::string& code,
              const std::string& qualifier1, const std::string& qualifier2);
int run_record(const QueryOptions& options, const std::string& table, std::uint32_t position);
int run_info(const QueryOptions& options, const std::string& table);
int run_tables(const QueryOptions& options);
int run_dump(const QueryOptions& options, const std::string& table);   // "" for all
int run_version(const QueryOptions& options);
// zev --version: the library's version and the installed dictionary's.
int run_about();
// The records whose label holds `text`, case and accents aside.
int run_search(const QueryOptions& options, const std::string& text, const std::string& table);

// Maintenance of dictionary files. A file named "-" is standard input or
// standard output.
struct CheckOptions {
    std::string file;
    bool strict = false;   // not accepted either when a finding leaves something unreachable
    bool json = false;     // the report as JSON
};
struct SealOptions {
    std::string file;      // the dictionary file (seal) or the tab-separated text (import)
    std::string out;       // seal: "" for in place
    bool force = false;    // written even when records or tables would be unreachable, or
                           // when the file has other names (they keep the old content)
    bool backup = false;   // the file replaced kept as FILE.bak
};
struct ExportOptions {
    std::string file;
    std::string out;       // "" for standard output
    bool force = false;    // written over a sealed dictionary, or a file with other names
};
int run_check(const CheckOptions& options);
int run_seal(const SealOptions& options);
int run_export(const ExportOptions& options);
int run_import(const SealOptions& options);
// What differs between two dictionary files, record by record.
int run_diff(const std::string& old_file, const std::string& new_file, bool raw);

}  // namespace zev

#endif
