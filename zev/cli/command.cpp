#include "cli/command.h"

namespace zev {

namespace {

constexpr Command kCommands[] = {
    {"label", "Print the label of CODE in TABLE", declare_label},
    {"record", "Print the record at POSITION of TABLE: code, qualifiers, label", declare_record},
    {"info", "Print a table's description, field, record count and largest record size",
     declare_info},
    {"tables", "List the tables: name, records, largest record size, description",
     declare_tables},
    {"dump", "Print every record of TABLE, or of every table, in dictionary order",
     declare_dump},
    {"version", "Print the version, checksum, table count, load status and file used",
     declare_version},
    {"check", "Say whether a dictionary file would be accepted, and if not why", declare_check},
    {"seal", "Rewrite the length columns and the Checksum line: the file is accepted",
     declare_seal},
#ifdef VELTORIX_SIGNING
    {"sign", "Write a minisign signature of a dictionary file beside it", declare_sign},
#endif
    {"export", "Write a dictionary file as UTF-8 tab-separated text", declare_export},
    {"import", "Write a sealed dictionary file from UTF-8 tab-separated text", declare_import},
    {"search", "Print the records whose label holds TEXT, case and accents aside",
     declare_search},
    {"diff", "Print the records added, removed and changed from OLD to NEW", declare_diff},
    {"install", "Put a dictionary file where the library reads it, the previous one kept",
     declare_install},
    {"help", "Print the help of COMMAND (none: of zev)", declare_help},
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace zev
