// zev record: the record at a position of a table, as the record query
// answers it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/query_answers.h"
#include "cli/session.h"
#include "dictionary/names.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

namespace {

using veltorix::Result;

// Answers which record stands at a given position of a table and turns the outcome into an exit
// status. The closure that declare_record returns hands the parsed options to run_record, which
// loads a session, asks the library and prints a text line or a JSON object. A failed load or an
// unknown table ends the run early, while a missing record still yields a JSON object but no text
// line.
int run_record(const QueryOptions& options, const std::string& table, std::uint32_t position)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    RecordAnswer a = read_record_at(session.library(), session.input(table), position);
    if (a.result == veltorix::kTableNotFound)
        return table_not_found(session, table);
    int exit_status = kExitOk;
    // A missing record does not return at once, as an unknown table does: the status is carried on
    // so that --format json still writes its object.
    if (a.result != veltorix::kOk) {
        std::fprintf(stderr, "zev: table %s has no record at position %u\n", table.c_str(),
                     static_cast<unsigned>(position));
        exit_status = kExitNotFound;
    }
    if (options.json) {
        Json out = record_json(session.input(table), a);
        out["position"] = position;
        out["load_status"] = session.library().load_status();
        return finish(json_text(out), exit_status);
    }
    if (a.result != veltorix::kOk)
        return exit_status;
    return finish(record_line(session, a), kExitOk);
}

struct Arguments {
    QueryOptions query;
    std::string table;
    std::uint32_t position = 0;
};

}  // namespace

Run declare_record(CLI::App& command)
{
    // The parser fills this object after declare_record has returned, so the closure shares its
    // ownership and keeps it alive until the command runs.
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name")->required();
    // Position 0 passes the range check and gets whatever answer the query gives; 65536 is turned
    // away while the options are parsed.
    command.add_option("POSITION", a->position, "1 for the table's first record")
        ->required()
        ->check(CLI::Range(0u, 65535u));
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "table, position, code, qualifier1, qualifier2,\n"
                      "label (null when there is no record there), load_status.");
    set_help(command, "", {"zev record G09 1", "zev record --format json NOM_TABLE 3"});
    return [a] {
        return query_options_usable(a->query) ? run_record(a->query, a->table, a->position)
                                              : kExitUsage;
    };
}

}  // namespace zev
