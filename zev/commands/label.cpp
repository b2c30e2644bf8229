// zev label: the label of a code, as the label query answers it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// Looks up the label of one code, with up to two qualifiers, and prints it alone or within a JSON
// object. The lambda of declare_label checks the query options, then run_label loads a Session and
// passes copies of the arguments to the library. An unknown table ends the run at once. An unknown
// code is told on standard error, and the JSON form still prints its object, with a null label.
int run_label(const QueryOptions& options, const std::string& table, const std::string& code,
              const std::string& qualifier1, const std::string& qualifier2)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    // The query trims its arguments in place, so it needs writable buffers of its own; the strings
    // as typed stay intact for the messages.
    std::vector<char> t = writable(session.input(table));
    std::vector<char> c = writable(session.input(code));
    std::vector<char> q1 = writable(session.input(qualifier1));
    std::vector<char> q2 = writable(session.input(qualifier2));
    // Filled by the query and shown as load_status; whether the code was found is told by the
    // returned result instead.
    std::uint16_t status = 0;
    std::uint16_t length = 0;
    Buffer label;
    Result r = session.library().lecture_libelle(&status, t.data(), c.data(), q1.data(),
                                                 q2.data(), &length, label.text);
    if (r == veltorix::kTableNotFound)
        return table_not_found(session, table);
    int exit_status = kExitOk;
    if (r != veltorix::kOk) {
        std::string asked = code;
        // One qualifier is enough to show both: code 30 with first qualifier 3 reads 30 with
        // qualifiers "3" and "".
        if (!qualifier1.empty() || !qualifier2.empty())
            asked += " with qualifiers \"" + qualifier1 + "\" and \"" + qualifier2 + "\"";
        std::fprintf(stderr, "zev: table %s has no record for code %s\n", table.c_str(),
                     asked.c_str());
        exit_status = kExitNotFound;
    }
    if (options.json) {
        // The names as the query trimmed them; no label when none is found.
        Json out = {{"table", json_string(t.data())},
                    {"code", json_string(c.data())},
                    {"qualifier1", json_string(q1.data())},
                    {"qualifier2", json_string(q2.data())},
                    {"label", r == veltorix::kOk ? json_string(label.text) : Json(nullptr)},
                    {"load_status", status}};
        return finish(json_text(out), exit_status);
    }
    // The message has already been written, and standard output stays empty.
    if (r != veltorix::kOk)
        return exit_status;
    return finish(session.printed(label.text) + "\n", kExitOk);
}

struct Arguments {
    QueryOptions query;
    // A qualifier not given stays empty, which the query takes as none.
    std::string table, code, qualifier1, qualifier2;
};

}  // namespace

Run declare_label(CLI::App& command)
{
    auto a = std::make_shared<Arguments>();
    command.add_option("TABLE", a->table, "Table name, such as G09")->required();
    command.add_option("CODE", a->code, "Code in the table, such as 75")->required();
    command.add_option("Q1", a->qualifier1, "First qualifier (none: empty)");
    command.add_option("Q2", a->qualifier2, "Second qualifier (none: empty)");
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "table, code, qualifier1, qualifier2 (as asked,\n"
                      "trimmed), label, load_status.");
    set_help(command, "A stored qualifier that begins with * matches any qualifier asked for.",
             {"zev label G09 75", "zev label G102 30 3", "zev label --file DICO-FR.ZEV G09 2A"});
    return [a] {
        // The cast gives both returns the type int, as a lambda with a deduced return type
        // requires.
        if (!query_options_usable(a->query))
            return static_cast<int>(kExitUsage);
        return run_label(a->query, a->table, a->code, a->qualifier1, a->qualifier2);
    };
}

}  // namespace zev
