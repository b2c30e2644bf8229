// zev info: what the table information query answers for a table.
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

// Prints what the table information query says of one table, as rows or as JSON. The lambda of
// declare_info checks the query options, then run_info loads a Session and asks the query. The
// store is looked up as well, to tell an unknown table from a known one that the query could not
// fully describe. In that second case what is known is still printed, the reason follows on
// standard error and the status is kExitNotFound.
int run_info(const QueryOptions& options, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    std::string name = session.input(table);
    InfoAnswer info = read_info(session.library(), name);
    Result r = info.result;
    const Buffer& description = info.description;
    const veltorix::Store& store = session.library().store();
    if (store.find_table(info.table.c_str()) == nullptr)
        return table_not_found(session, table);

    int exit_status = r == veltorix::kOk ? kExitOk : kExitNotFound;
    std::string out;
    if (options.json) {
        // The table is found; what the query could not tell is null.
        bool answered = r == veltorix::kOk;
        // The keys stay the same whether or not the query succeeded, so a reader of the JSON can
        // rely on them; the text form leaves the rows out instead.
        Json o = {{"table", json_string(name.c_str())},
                  {"description", json_string(description.text)},
                  {"field", answered ? json_string(info.field.text) : Json(nullptr)},
                  {"records", json_count(answered, info.count)},
                  {"largest_record_size", json_count(answered, info.largest)},
                  {"load_status", session.library().load_status()}};
        out = json_text(o);
    } else {
        out = row("table", table) + row("description", session.printed(description.text));
        if (r == veltorix::kOk) {
            out += row("field", session.printed(info.field.text));
            out += row("records", std::to_string(info.count));
            out += row("largest record size", std::to_string(info.largest));
        }
    }
    // The status goes through finish, whose answer replaces it.
    exit_status = finish(out, exit_status);
    // Tests the query's result, not the exit status, which finish may have changed.
    if (r != veltorix::kOk)
        std::fprintf(stderr, "zev: %s\n", info_problem(store, info.table).c_str());
    return exit_status;
}

struct Arguments {
    QueryOptions query;
    std::string table;
};

}  // namespace

Run declare_info(CLI::App& command)
{
    // Shared with the lambda, which runs after this function has returned.
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name")->required();
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "table, description, field, records,\n"
                      "largest_record_size, load_status; null for what the query cannot tell.");
    set_help(command, "", {"zev info G09", "zev info --format json G102"});
    return [a] {
        return query_options_usable(a->query) ? run_info(a->query, a->table) : kExitUsage;
    };
}

}  // namespace zev
