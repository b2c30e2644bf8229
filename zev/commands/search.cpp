// zev search: the records whose label holds a text, case and accents aside.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/session.h"
#include "programs/folding.h"

namespace zev {

namespace {

// Finds the records whose label contains a text once both are folded, in one table or in all of
// them. run_search folds the wanted text once and gives visit_records a callback that filters each
// record and gathers the matches in a RecordList, as text or as JSON. Nothing is printed during
// the visit, because the exit status depends on whether a match was found.
struct Arguments {
    QueryOptions query;
    std::string text, table;
};

int run_search(const QueryOptions& options, const std::string& text, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    // Must go through the same fold as the labels in the callback, or a search for ardeche would
    // miss a label that spells it with an accent or a capital.
    std::string wanted = veltorix::fold(session.input(text));
    RecordList found;
    veltorix::Result r = visit_records(
        session, session.input(table), false,
        [&](const std::string& name, const RecordAnswer& record) {
            // The match may begin anywhere in the label, inside a word too: "paris" is found in
            // "parisien".
            if (veltorix::fold(record.label.text).find(wanted) == std::string::npos)
                return;
            if (options.json)
                found.json.push_back(record_json(name, record));
            else
                found.text += session.printed(name.c_str()) + "\t" + record_line(session, record);
        });
    if (r == veltorix::kTableNotFound)
        return table_not_found(session, table);
    int exit_status = kExitOk;
    // The callback fills only one of the two, depending on --format, so nothing was found only
    // when both are empty. The message names the table only when one was given.
    if (found.text.empty() && found.json.empty()) {
        std::fprintf(stderr, "zev: no label %s%sholds \"%s\"\n", table.empty() ? "" : "of ",
                     table.empty() ? "" : (table + " ").c_str(), text.c_str());
        exit_status = kExitNotFound;
    }
    if (options.json)
        return finish(json_text({{"text", text},
                                 {"load_status", session.library().load_status()},
                                 {"records", found.json}}),
                      exit_status);
    // In text form a search without a match writes nothing to standard output; the message has
    // already gone to standard error. The JSON form above still prints its empty list.
    return exit_status == kExitOk ? finish(found.text, kExitOk) : exit_status;
}

}  // namespace

Run declare_search(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    command.add_option("TEXT", a->text, "Text to look for, such as ardeche")->required();
    // Not required: when it is left out the string stays empty, which stands for every table.
    command.add_option("TABLE", a->table, "Table name (none: every table)");
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "text (as asked), load_status, records: a list of\n"
                      "objects with table, code, qualifier1, qualifier2 and label (empty when none\n"
                      "is found).");
    set_help(command,
             "One line a record, as dump prints it: table, code, first and second qualifier,\n"
             "label; exit status 1 when no label holds TEXT. Upper and lower case are the\n"
             "same, and so are the letters with and without their accents (e, "
             "\xC3\xA9, \xC3\xA8, \xC3\x8A...;\n"
             "\xC3\xA6 is ae, \xC3\x9F ss); hyphens and apostrophes (' and \xE2\x80\x99) are\n"
             "spaces. Only the records that the queries return are searched.",
             {"zev search ardeche", "zev search \"COTE D\" G09", "zev search --format json paris"});
    return [a] {
        return query_options_usable(a->query) ? run_search(a->query, a->text, a->table)
                                              : kExitUsage;
    };
}

}  // namespace zev
