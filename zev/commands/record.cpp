// zev record: the record at a position of a table, as the record query
// answers it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "answers.h"
#include "command.h"
#include "dictionary/names.h"
#include "files.h"
#include "json_output.h"
#include "options.h"
#include "os.h"
#include "session.h"
#include "status.h"

namespace zev {

namespace {

using veltorix::Result;

int run_record(const QueryOptions& options, const std::string& table, std::uint32_t position)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    RecordAnswer a = read_record_at(session.library(), session.input(table), position);
    if (a.result == veltorix::kTableNotFound)
        return table_not_found(table);
    if (a.result != veltorix::kOk) {
        std::fprintf(stderr, "zev: table %s has no record at position %u\n", table.c_str(),
                     static_cast<unsigned>(position));
        return kExitNotFound;
    }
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
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name")->required();
    command.add_option("POSITION", a->position, "1 for the table's first record")
        ->required()
        ->check(CLI::Range(0u, 65535u));
    add_query_options(command, a->query);
    set_help(command, "", {"zev record G09 1", "zev record NOM_TABLE 3"});
    return [a] { return run_record(a->query, a->table, a->position); };
}

}  // namespace zev
