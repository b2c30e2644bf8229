// zev dump: every record that the record query returns, in dictionary order.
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

// Collects the whole answer before writing it, so an unknown table gives its error without any
// records before it.
int run_dump(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    RecordList list;
    // An empty name asks for every table. The callback gets each record with the name of its
    // table, which the text form puts in front as the first column.
    Result r = visit_records(session, session.input(table), true,
                             [&](const std::string& name, const RecordAnswer& record) {
                                 // Only the form asked for is built, as it can be as large as the
                                 // dictionary.
                                 if (options.json)
                                     list.json.push_back(record_json(name, record));
                                 else
                                     list.text += session.printed(name.c_str()) + "\t" +
                                                  record_line(session, record);
                             });
    if (r == veltorix::kTableNotFound)
        return table_not_found(session, table);
    // The load status goes with the records because a load that does not accept its file can
    // answer from the built-in text.
    if (options.json)
        return finish(json_text({{"load_status", session.library().load_status()},
                                 {"records", list.json}}),
                      kExitOk);
    return finish(list.text, kExitOk);
}

struct Arguments {
    QueryOptions query;
    std::string table;
};

}  // namespace

Run declare_dump(CLI::App& command)
{
    // Shared with the returned function, which runs after the parse has filled the fields bound
    // here.
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name (none: every table)");
    add_query_options(command, a->query);
    add_builtin_option(command, a->query.builtin);
    add_format_option(command, a->query.json,
                      "load_status, records: a list of objects with\n"
                      "table, code, qualifier1, qualifier2 and label.");
    set_help(command,
             "One line a record: table, code, first and second qualifier, label. Lines of a\n"
             "table that no query returns (later runs, tables NOM_TABLE does not list) are\n"
             "named on standard error.",
             {"zev dump G09", "zev dump --builtin > builtin.tsv",
              "zev dump --format json --file DICO-FR.ZEV G102"});
    // Options that cannot be used together are refused here, before the dictionary is loaded.
    return [a] {
        return query_options_usable(a->query) ? run_dump(a->query, a->table) : kExitUsage;
    };
}

}  // namespace zev
