// zev dump: every record that the record query returns, in dictionary order.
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

int run_dump(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    std::string out;
    Result r = visit_records(session, session.input(table), true,
                             [&](const std::string& name, const RecordAnswer& record) {
                                 out += session.shown(name.c_str()) + "\t" +
                                        record_line(session, record);
                             });
    if (r == veltorix::kTableNotFound)
        return table_not_found(table);
    return finish(out, kExitOk);
}

struct Arguments {
    QueryOptions query;
    std::string table;
};

}  // namespace

Run declare_dump(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name (none: every table)");
    add_query_options(command, a->query);
    set_help(command,
             "One line a record: table, code, first and second qualifier, label. Lines of a\n"
             "table that no query returns (later runs, tables NOM_TABLE does not list) are\n"
             "named on standard error.",
             {"zev dump G09", "zev dump --file DICO-FR.ZEV > all.tsv"});
    return [a] { return run_dump(a->query, a->table); };
}

}  // namespace zev
