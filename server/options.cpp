/*
 * Turns the command line into Options in one pass over the arguments, then settles what depends on
 * several of them. Each option takes its value either after "=" or from the next argument, through
 * two small lambdas that share the loop's index and the error text. Checks that need the whole
 * line, such as the choice of source and the listen address, wait until the loop is over. The
 * first mistake stops the reading with a sentence in `error`.
 */
#include "server/options.h"

#include <cstring>
#include <thread>

namespace veltorix_fhir {

namespace {

// Nothing ties this text to parse_options: a new option, range or default has to be changed in
// both. The listen and canonical defaults repeat the constants of options.h.
constexpr const char* kUsage =
    "usage: veltorix-fhir [--file PATH... | --editions DIR | --builtin] [--listen ADDR:PORT]\n"
    "                     [--canonical BASE]\n"
    "                     [--threads N] [--max-connections N] [--max-per-address N]\n"
    "                     [--timeout SECONDS] [--header-timeout SECONDS]\n"
    "                     [--max-answer-memory MB] [--cors ORIGIN... | --cors none]\n"
    "                     [--trusted-key KEY]... [--metrics on|off] [--log-format text|json]\n"
    "\n"
    "A FHIR R4 terminology service answering from the HLX dictionary: each table is a\n"
    "CodeSystem, with $lookup, $validate-code and $expand.\n"
    "\n"
    "  --file PATH          serve this dictionary file (it must be sealed and accepted);\n"
    "                       repeated: serve each, the newest edition by default\n"
    "  --editions DIR       serve every dictionary file of DIR that is accepted\n"
    "  --builtin            serve the dictionary built into the library\n"
    "                       (neither: the dictionary the library loads on this machine)\n"
    "  --listen ADDR:PORT   address to listen on (default 127.0.0.1:8080; port 0: any\n"
    "                       free port; IPv6 in brackets, such as [::1]:8080)\n"
    "  --canonical BASE     base of the resources' URLs (default https://hlx.invalid/fhir)\n"
    "  --threads N          threads answering requests (default: one per core)\n"
    "  --max-connections N  connections open at once (default 1024; fewer when the\n"
    "                       limit on open files is lower)\n"
    "  --max-per-address N  connections open at once from one client address\n"
    "                       (default 128; raise it behind a proxy)\n"
    "  --timeout SECONDS    a connection idle this long is closed (default 10)\n"
    "  --header-timeout SECONDS\n"
    "                       a request's head and body must come within this\n"
    "                       (default 10; 408 otherwise)\n"
    "  --max-answer-memory MB\n"
    "                       memory the answers held whole may take until their\n"
    "                       clients read them (default 256; past it, such an\n"
    "                       answer over 64 KB gets 503); reads, searches and\n"
    "                       expansions are streamed, 16 KB at a time\n"
    "  --cors ORIGIN...     only these web origins (https://app.example) may call the\n"
    "                       service from a browser (default: any); --cors none: no\n"
    "                       CORS header at all\n"
    "  --trusted-key KEY    take a dictionary file only with a valid signature beside it\n"
    "                       (FILE.minisig) by this minisign public key, its text or its\n"
    "                       file (repeatable: any of them)\n"
    "  --metrics on|off     GET /metrics (Prometheus text format) and /healthz (default on)\n"
    "  --log-format F       text (default) or json: one JSON object a line\n"
    "  --help, --version\n"
    "\n"
    "The first line on standard output is \"listening on http://ADDR:PORT/\"; one line per\n"
    "request goes to standard error. A change of a dictionary file, or SIGHUP, loads\n"
    "it again; SIGTERM or SIGINT stops the service.\n";

// Reads a whole decimal number from `low` to `high`; `out` is left alone on failure.
bool number(const char* text, unsigned low, unsigned high, unsigned& out)
{
    // strtoul would accept blanks and a sign, and wrap "-1" to a huge value, so only digits pass.
    // At most 9 of them keep the value under 1000000000, where it cannot overflow.
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 9)
        return false;
    unsigned long n = std::strtoul(text, nullptr, 10);
    if (n < low || n > high)
        return false;
    out = static_cast<unsigned>(n);
    return true;
}

}  // namespace

const char* usage() { return kUsage; }

// Fields are filled as the arguments are read, so after false `options` may be half set and should
// not be used. A single-valued option given twice keeps its last value.
bool parse_options(int argc, char** argv, Options& options, std::string& error)
{
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when it cannot tell, which gives 4 threads; 8 cores give 8
    // and 128 give 64. This is set before the loop so that --threads can override it, up to 256.
    options.limits.threads = cores == 0 ? 4 : cores > 64 ? 64 : cores;
    // Kept as text until the loop is over, so that the default and a given address go through the
    // same parser.
    std::string listen = kDefaultListen;
    bool file = false;
    bool builtin = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        // The split is at the first "=", so a value may hold others: "--file=a=b" gives "--file"
        // and "a=b". From here on `arg` is the bare option name, as the messages quote it.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inline_value = true;
        }
        // Moves `i` past a value taken from the next argument, so that the loop does not read it
        // as an option. An inline value may be empty, which callers that need a text check
        // themselves.
        auto take = [&](std::string& out) {
            if (inline_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto count = [&](unsigned low, unsigned high, unsigned& out) {
            std::string text;
            if (!take(text))
                return false;
            if (!number(text.c_str(), low, high, out)) {
                error = arg + ": \"" + text + "\" is not a number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        // This only sets a flag: the loop goes on, and a wrong argument later still makes the
        // whole call fail.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            // An inline value keeps "--builtin=x" out of the next branch, and it ends as an
            // unknown argument.
            options.version = true;
        } else if (arg == "--builtin" && !inline_value) {
            builtin = true;
        } else if (arg == "--file") {
            Source source;
            source.kind = Source::Kind::kFile;
            if (!take(source.path))
                return false;
            if (source.path.empty()) {
                error = "--file needs a file name";
                return false;
            }
            options.sources.push_back(std::move(source));
            file = true;
        } else if (arg == "--editions") {
            if (!take(options.editions_folder))
                return false;
            // An empty folder name means "not given" after the loop, so it has to be refused here.
            if (options.editions_folder.empty()) {
                error = "--editions needs a folder";
                return false;
            }
        } else if (arg == "--listen") {
            if (!take(listen))
                return false;
        } else if (arg == "--canonical") {
            if (!take(options.canonical))
                return false;
        } else if (arg == "--threads") {
            if (!count(1, 256, options.limits.threads))
                return false;
        } else if (arg == "--max-connections") {
            if (!count(1, 100000, options.limits.max_connections))
                return false;
        } else if (arg == "--cors") {
            std::vector<std::string> values;
            if (inline_value)
                values.push_back(value);
            // Without "=", every argument up to the next one starting with "--" is an origin:
            // "--cors A B --threads 2" gives A and B. With "=", exactly one value is taken.
            while (!inline_value && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                values.push_back(argv[++i]);
            if (values.empty()) {
                error = "--cors needs an origin, \"*\" or \"none\"";
                return false;
            }
            if (!parse_cors(values, options.cors, error))
                return false;
        } else if (arg == "--max-per-address") {
            if (!count(1, 100000, options.limits.per_address))
                return false;
        } else if (arg == "--header-timeout") {
            if (!count(1, 3600, options.limits.header_timeout_seconds))
                return false;
        } else if (arg == "--max-answer-memory") {
            unsigned megabytes = 0;
            if (!count(1, 65536, megabytes))
                return false;
            // Widened before the shift: 4096 MB is 2 to the power 32, which a 32-bit unsigned
            // would wrap to 0. The default of 256 in the help text would be 268435456 bytes.
            options.limits.answer_bytes = std::size_t{megabytes} << 20;
        } else if (arg == "--timeout") {
            if (!count(1, 3600, options.limits.timeout_seconds))
                return false;
        } else if (arg == "--trusted-key") {
            std::string key;
            if (!take(key))
                return false;
            // Stored as given, without checking here whether it is a key or names a file; repeated
            // options add up.
            options.trusted_keys.push_back(key);
        } else if (arg == "--metrics" || arg == "--log-format") {
            std::string text;
            if (!take(text))
                return false;
            // Two options with a choice of two words share this branch; the match is exact, so
            // "ON" is refused.
            bool metrics = arg == "--metrics";
            const char* first = metrics ? "on" : "text";
            const char* second = metrics ? "off" : "json";
            if (text != first && text != second) {
                error = arg + ": \"" + text + "\" is neither " + first + " nor " + second;
                return false;
            }
            if (metrics)
                options.metrics = text == first;
            else
                options.log_format = text == first ? LogFormat::kText : LogFormat::kJson;
        } else {
            // Quotes argv[i] rather than `arg`, to show an inline value too. No value was taken on
            // this path, so `i` still points at the argument in question.
            error = "unknown argument \"" + std::string(argv[i]) + "\"";
            return false;
        }
    }
    bool folder = !options.editions_folder.empty();
    // Counts kinds of source, not uses: two --file make 1 and pass, --file with --builtin makes 2
    // and is refused.
    if (int(file) + int(builtin) + int(folder) > 1) {
        error = "--file, --editions and --builtin cannot be given together";
        return false;
    }
    // With --editions no source is added here; the folder alone says where the editions are.
    if (!file && !folder) {
        Source source;
        source.kind = builtin ? Source::Kind::kBuiltin : Source::Kind::kInstalled;
        options.sources.push_back(source);
    }
    std::string why;
    if (!parse_listen_address(listen, options.listen, why)) {
        error = "--listen " + listen + ": " + why;
        return false;
    }
    return true;
}

}  // namespace veltorix_fhir
