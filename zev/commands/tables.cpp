// zev tables: every table that NOM_TABLE lists, with what the table
// information query answers for it.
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

// Lists the tables that the catalogue names, with the record count, largest record size and
// description that the information query gives for each. run_tables walks the catalogue by
// position, calls read_info for each code it finds and gathers the rows, as text or as JSON, to
// print them together at the end. A table whose query fails keeps its row, and a note on standard
// error says why without changing the exit status.
int run_tables(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    std::string out;
    Json list = Json::array();
    // Positions count from 1. The counter is wider than 16 bits because a 16-bit one would wrap
    // from 65535 to 0 and the loop would never end.
    for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
        RecordAnswer listed = read_record_at(session.library(), veltorix::kTableCatalogue, position);
        // Without the catalogue there is nothing to walk, so the run ends here with no output, not
        // even an empty JSON list.
        if (listed.result == veltorix::kTableNotFound) {
            std::fprintf(stderr, "zev: the dictionary has no NOM_TABLE table\n");
            return kExitNotFound;
        }
        // The first position without a record is taken as the end of the catalogue; the rows
        // gathered so far are kept.
        if (listed.result != veltorix::kOk)
            break;
        InfoAnswer info = read_info(session.library(), listed.code.text);
        Result r = info.result;
        const Buffer& description = info.description;
        std::string name = session.printed(listed.code.text);
        bool answered = r == veltorix::kOk;
        // What the catalogue says of a table that the table query fails on.
        const char* described = answered ? description.text : listed.label.text;
        if (options.json) {
            // The counts pass through json_count with the answered flag, so that a failed query
            // gives null and not a number that could be mistaken for a real count.
            list.push_back({{"table", json_string(listed.code.text)},
                            {"records", json_count(answered, info.count)},
                            {"largest_record_size", json_count(answered, info.largest)},
                            {"description", json_string(described)}});
        } else if (answered) {
            out += name + "\t" + std::to_string(info.count) + "\t" +
                   std::to_string(info.largest) + "\t" + session.printed(described) + "\n";
        } else {
            // The dashes hold the places of the two counts, so that the description is the fourth
            // column in every row.
            out += name + "\t-\t-\t" + session.printed(described) + "\n";
        }
        if (!answered) {
            const veltorix::Store& store = session.library().store();
            // Tells two causes apart: the catalogue names a table that the dictionary has no lines
            // of, or the lines are there and info_problem says what is wrong with them.
            std::string why = store.find_table(info.table.c_str()) == nullptr
                                  ? "the dictionary has no lines of it"
                                  : info_problem(store, info.table);
            std::fprintf(stderr, "zev: note: %s: %s\n", name.c_str(), why.c_str());
        }
    }
    // The loop leaves out empty in JSON form, so this assignment loses no rows.
    if (options.json)
        out = json_text({{"load_status", session.library().load_status()}, {"tables", list}});
    return finish(out, kExitOk);
}

struct Arguments {
    QueryOptions query;
};

}  // namespace

Run declare_tables(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "load_status, tables: a list of objects with\n"
                      "table, records, largest_record_size (null when the table query cannot tell)\n"
                      "and description.");
    set_help(command, "", {"zev tables", "zev tables --file DICO-FR.ZEV"});
    return [a] {
        return query_options_usable(a->query) ? run_tables(a->query) : kExitUsage;
    };
}

}  // namespace zev
