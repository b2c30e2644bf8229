#include "cli/session.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "checking/input_platform.h"
#include "checking/maintenance.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/suggest.h"
#include "dictionary/call_frame.h"
#include "dictionary/names.h"
#include "programs/charset.h"
#include "programs/folding.h"
#include "programs/status.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

std::vector<char> writable(const std::string& s)
{
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

Session::Session(const QueryOptions& options) : options_(options)
{
    stdout_strings_latin1(options.raw);
    if (options.builtin)
        platform_ = std::make_unique<InputPlatform>();
    library_ = std::make_unique<veltorix::Library>(platform_.get());
}

Session::~Session() { library_->unload(); }

bool Session::load()
{
    // A file that is not there is a slip of the user's, not a fallback.
    if (!options_.file.empty()) {
        std::string error;
        if (!input_.open(options_.file, error)) {
            std::fprintf(stderr, "zev: --file: %s\n", error.c_str());
            return false;
        }
        // The load reads the file opened here, so that what answers is
        // what was named, whatever the path resolved.
        platform_ = std::make_unique<InputPlatform>(input_);
        library_ = std::make_unique<veltorix::Library>(platform_.get());
    }
    if (library_->ensure_loaded() != veltorix::kOk) {
        std::fprintf(stderr, "zev: the dictionary cannot be loaded: out of memory\n");
        return false;
    }
    veltorix::Result status = library_->load_status();
    if (status == veltorix::kOk || options_.builtin)
        return true;
    std::string file =
        options_.file.empty() ? std::string("the installed dictionary file") : options_.file;
    if (options_.strict) {
        std::fprintf(stderr, "zev: %s is not used, load status %s: no answer (--strict)\n",
                     file.c_str(), veltorix::status_text(status).c_str());
        refusal_ = kExitNotFound;
        return false;
    }
    if (!options_.file.empty())
        std::fprintf(stderr,
                     "zev: note: %s was not used, load status %s; "
                     "the answers come from the built-in text\n",
                     file.c_str(), veltorix::status_text(status).c_str());
    return true;
}

std::string Session::printed(const char* s) const { return options_.raw ? s : veltorix::to_utf8(s); }

std::string Session::input(const std::string& arg) const
{
    std::string bytes;
    veltorix::CharsetError error;
    if ((options_.raw && os::arguments_are_bytes()) || !veltorix::from_utf8(arg, bytes, error))
        return arg;
    return bytes;
}

RecordAnswer read_record_at(veltorix::Library& library, const std::string& table,
                            std::uint32_t position)
{
    RecordAnswer a;
    std::uint16_t status = 0;
    std::uint16_t length = 0;
    std::vector<char> name = writable(table);
    a.result = library.lecture_enregistrement(&status, name.data(), position, a.code.text,
                                              a.qualifier1.text, a.qualifier2.text, &length,
                                              a.label.text);
    return a;
}

std::string record_line(const Session& session, const RecordAnswer& a)
{
    return session.printed(a.code.text) + "\t" + session.printed(a.qualifier1.text) + "\t" +
           session.printed(a.qualifier2.text) + "\t" + session.printed(a.label.text) + "\n";
}

Json record_json(const std::string& table, const RecordAnswer& a)
{
    bool found = a.result == veltorix::kOk;
    auto field = [found](const Buffer& b) { return found ? json_string(b.text) : Json(nullptr); };
    return {{"table", json_string(table.c_str())},
            {"code", field(a.code)},
            {"qualifier1", field(a.qualifier1)},
            {"qualifier2", field(a.qualifier2)},
            {"label", field(a.label)}};
}

const veltorix::DirectoryEntry* askable_table(const veltorix::Store& store, const char* table)
{
    // A name that the queries' trim would change is never asked for.
    if (Trimmed(table).shorter())
        return nullptr;
    return store.find_table(table);
}

int table_not_found(const Session& session, const std::string& table)
{
    std::string message = "table " + table + " is not in the dictionary";
    std::fprintf(stderr, "zev: %s\n", message.c_str());
    suggest_table(session, table);
    if (session.options().json) {
        Json out = {{"error", "table_not_found"},
                    {"message", message},
                    {"table", json_string(session.input(table).c_str())},
                    {"load_status", const_cast<Session&>(session).library().load_status()}};
        return finish(json_text(out), kExitNoTable);
    }
    return kExitNoTable;
}

void suggest_table(const Session& session, const std::string& table)
{
    const veltorix::Store& store = const_cast<Session&>(session).library().store();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const char* name = store.entry(i).table;
        if (askable_table(store, name) == &store.entry(i))
            names.push_back(name);
    }
    std::string near = nearest_table(session.input(table), names);
    if (!near.empty())
        std::fprintf(stderr, "Did you mean \"%s\"?\n", session.printed(near.c_str()).c_str());
}

namespace {

// The records of `table` by position; the lookup's result for position 1
// when there is none.
veltorix::Result visit_table(Session& session, const std::string& table,
                             const RecordVisitor& visit)
{
    for (std::uint32_t position = 1; position <= 0xFFFF; ++position) {
        RecordAnswer a = read_record_at(session.library(), table, position);
        if (a.result != veltorix::kOk)
            return position == 1 ? a.result : veltorix::Result{veltorix::kOk};
        visit(table, a);
    }
    return veltorix::kOk;
}

}  // namespace

veltorix::Result visit_records(Session& session, const std::string& table, bool notes,
                               const RecordVisitor& visit)
{
    if (!table.empty())
        return visit_table(session, table, visit) == veltorix::kTableNotFound
                   ? veltorix::kTableNotFound
                   : veltorix::kOk;

    // Every table in the order of the dictionary text, each once.
    const veltorix::Store& store = session.library().store();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        std::string name = store.entry(i).table;
        std::string shown = session.printed(name.c_str());
        if (!seen.insert(name).second) {
            if (notes)
                std::fprintf(stderr,
                             "zev: note: table %s has lines in more than one run; the lines "
                             "after its first run are never returned\n",
                             shown.c_str());
            continue;
        }
        if (askable_table(store, name.c_str()) == nullptr) {
            if (notes)
                std::fprintf(stderr,
                             "zev: note: table \"%s\" has lines but cannot be asked for "
                             "(NOM_TABLE does not list it)\n",
                             shown.c_str());
            continue;
        }
        visit_table(session, name, visit);
    }
    return veltorix::kOk;
}

}  // namespace zev
