// zev version and zev --version: the version query's answer, the load
// status and the dictionary file that the library opens.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/query_answers.h"
#include "cli/session.h"
#include "dictionary/names.h"
#include "programs/status.h"
#include "veltorix.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

namespace {

using veltorix::Result;

// Reports the dictionary's version and load status in two forms: run_version gives the full answer
// for the options chosen, and run_about a short one for the installed dictionary, headed by the
// library's version. Both load a Session and take their answers from read_version. A load status
// other than kOk is not a failure here: the built-in text answers, the output says so and the exit
// status stays kExitOk. Only a session that fails to load ends with another status.
int run_version(const QueryOptions& options)
{
    Session session(options);
    if (!session.load())
        return session.refusal();
    VersionAnswer answer = read_version(session);
    // Worked out from the options and not from the session, so it can carry a note in place of a
    // path when no path is formed.
    FileUsed file = file_used(options);

    if (options.json) {
        // A missing version or checksum becomes null, so that a program reading the JSON can tell
        // it from an empty string.
        Json o = {{"version", answer.has_version ? Json(answer.version) : Json(nullptr)},
                  {"checksum", answer.has_checksum ? Json(answer.checksum) : Json(nullptr)},
                  {"tables", answer.count},
                  {"load_status", answer.status},
                  {"load_status_meaning", veltorix::status_meaning(answer.status)},
                  {"dictionary_file", json_text_or_null(file.path)},
                  {"dictionary_file_note", json_text_or_null(file.note)}};
        return finish(json_text(o), kExitOk);
    }

    std::string meaning = veltorix::status_text(answer.status);
    if (answer.status != veltorix::kOk)
        meaning += "; the answers come from the built-in text";
    // Three cases: no path gives "none: " and the note, a path without a note stands alone, and a
    // path with a note is followed by the note in brackets, as in "DICO-FR.ZEV (note)".
    std::string shown_file = file.path.empty() ? "none: " + file.note
                             : file.note.empty() ? file.path
                                                 : file.path + " (" + file.note + ")";
    // The text form prints the version and checksum strings as they are, without looking at
    // has_version or has_checksum; only the JSON form marks them as missing.
    std::string out = row("version", answer.version) + row("checksum", answer.checksum) +
                      row("tables", std::to_string(answer.count)) + row("load status", meaning) +
                      row("dictionary file", shown_file);
    return finish(out, kExitOk);
}

struct Arguments {
    QueryOptions query;
};

}  // namespace

Run declare_version(CLI::App& command)
{
    // Shared with the closure because the parser fills it after this function has returned.
    auto a = std::make_shared<Arguments>();
    add_query_options(command, a->query);
    add_format_option(command, a->query.json,
                      "version, checksum (null when there is none),\n"
                      "tables, load_status, load_status_meaning, dictionary_file (null when no path is\n"
                      "formed), dictionary_file_note (where the path comes from or why there is none;\n"
                      "or null).");
    set_help(command,
             "The load status tells where the answers come from: 0, the dictionary file;\n"
             "otherwise the built-in text, and why the file was not used.",
             {"zev version", "zev version --file DICO-FR.ZEV --format json"});
    // The options are checked when the command runs, once they are all parsed; if they cannot be
    // used, no session is opened and the status is kExitUsage.
    return [a] {
        return query_options_usable(a->query) ? run_version(a->query) : kExitUsage;
    };
}

// Takes no query options and stands outside the unnamed namespace, so that other sources can call
// it.
int run_about(bool json)
{
    // Left at its defaults, which select the installed dictionary.
    QueryOptions installed;
    Session session(installed);
    // Put together before the load, so that the text form can still print the library's version
    // when the session fails to load.
    std::string out = std::string("zev, VELTORIX library ") + VELTORIX_VERSION + "\n";
    // On a failed load the JSON form returns the status without printing an object, while the text
    // form prints the library line with the same status.
    if (!session.load())
        return json ? kExitUsage : finish(out, kExitUsage);
    VersionAnswer answer = read_version(session);
    if (json)
        return finish(json_text({{"library", VELTORIX_VERSION},
                                 {"dictionary", answer.has_version ? Json(answer.version)
                                                                   : Json(nullptr)},
                                 {"load_status", answer.status},
                                 {"load_status_meaning", veltorix::status_meaning(answer.status)}}),
                      kExitOk);
    out += "dictionary: " + answer.version + "\n";
    // The load status gets a line only when it is not kOk, so the usual text answer is two lines
    // long.
    if (answer.status != veltorix::kOk)
        out += "load status: " + veltorix::status_text(answer.status) +
               "; the answers come from the built-in text\n";
    return finish(out, kExitOk);
}

}  // namespace zev
