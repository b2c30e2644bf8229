// zev search: the records whose label holds a text, case and accents aside.
#include <cstdio>
#include <string>

#include "commands.h"
#include "folding.h"
#include "session.h"
#include "status.h"

namespace zev {

int run_search(const QueryOptions& options, const std::string& text, const std::string& table)
{
    Session session(options);
    if (!session.load())
        return kExitUsage;
    // Both sides are folded, this text once and each label as it is visited; an empty `wanted` is
    // found in every label.
    std::string wanted = fold(session.input(text));
    std::string out;
    veltorix::Result r = visit_records(
        session, session.input(table), false,
        [&](const std::string& name, const RecordAnswer& record) {
            if (fold(record.label.text).find(wanted) != std::string::npos)
                out += session.shown(name.c_str()) + "\t" + record_line(session, record);
        });
    // Only a named table can end here, as a visit of all tables returns kOk. Lines are gathered in
    // `out` first, so nothing reaches standard output before this is known.
    if (r == veltorix::kTableNotFound)
        return table_not_found(table);
    if (out.empty()) {
        std::fprintf(stderr, "zev: no label %s%sholds \"%s\"\n", table.empty() ? "" : "of ",
                     table.empty() ? "" : (table + " ").c_str(), text.c_str());
        return kExitNotFound;
    }
    return finish(out, kExitOk);
}

}  // namespace zev
