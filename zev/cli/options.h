// What several commands declare alike: a file to read, the query options
// (--file, --raw), --format, and the help's closing lines with examples.
#ifndef VELTORIX_ZEV_OPTIONS_H
#define VELTORIX_ZEV_OPTIONS_H

#include <CLI/CLI.hpp>

#include <initializer_list>
#include <string>

namespace zev {

// What every query is asked with.
struct QueryOptions {
    std::string file;   // answer from this dictionary file instead of the installed one
    bool raw = false;   // strings as stored (ISO 8859-1), not UTF-8, in and out
    bool json = false;  // --format json: one JSON value, strings in UTF-8
    bool strict = false;   // no answer unless a dictionary file answers
    bool builtin = false;  // answer from the built-in text, whatever file is installed
};

// The closing lines of every help: how strings are printed and the exit
// statuses.
extern const char kFooter[];

// A file name: never empty ("-" names standard input or output).
extern const CLI::Validator kFileName;

// A file that the command reads, "-" for standard input.
void add_input(CLI::App& command, const char* name, std::string& file, const char* description);

// --file, --strict and --raw.
void add_query_options(CLI::App& command, QueryOptions& options);

// --builtin, which excludes --file and --strict.
void add_builtin_option(CLI::App& command, bool& builtin);

// --format text (the default) or json, into `json`; the help lists `keys`,
// the keys of the JSON object.
void add_format_option(CLI::App& command, bool& json, const char* keys);

// The command's help after its options: `text` (may be empty), then its
// examples, one a line, then `footer`.
void set_help(CLI::App& command, const std::string& text,
              std::initializer_list<const char*> examples, const char* footer = kFooter);

// --raw and --format json do not go together: false, with the message
// written, when both are given.
bool raw_and_json_usable(bool raw, bool json);
inline bool query_options_usable(const QueryOptions& options)
{
    return raw_and_json_usable(options.raw, options.json);
}

}  // namespace zev

#endif
