// veltorix-fhir: a FHIR R4 terminology service answering from the dictionary
// as the library loads it.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "include/veltorix.h"
#include "server/edition.h"
#include "server/editions_folder.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/log_format.h"
#include "server/metrics.h"
#include "server/options.h"
#include "server/reloader.h"
#include "server/service.h"
#include "server/trust.h"
#include "programs/status.h"

using namespace veltorix_fhir;

namespace {

// How long the requests under way are given to finish after SIGTERM, and
// then a reload under way, and then the log; the unit allows 10 s in all.
constexpr std::chrono::milliseconds kGrace{3000};
constexpr std::chrono::milliseconds kLoadGrace{1000};
constexpr std::chrono::milliseconds kLogGrace{500};

int fail(const std::string& message)
{
    log_line(message);
    log_stop(kLogGrace);
    return 1;
}

// Why --file cannot be served, before anything else: it must open without
// waiting (a FIFO would wait for a writer) and be a regular file. Empty when
// it can.
std::string unusable_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "--file " + path + ": cannot be opened: " + std::strerror(errno);
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular)
        return {};
    const char* kind = S_ISFIFO(st.st_mode)  ? "a FIFO"
                       : S_ISDIR(st.st_mode) ? "a folder"
                       : S_ISCHR(st.st_mode) ? "a character device"
                       : S_ISBLK(st.st_mode) ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a regular file";
    return "--file " + path + ": is " + std::string(kind) + ", not a regular file";
}

// Ends the process at once, without waiting for a load under way.
[[noreturn]] void leave(int status)
{
    log_stop(kLogGrace);
    std::fflush(stdout);
    std::_Exit(status);
}

// The first edition of `source`; null with `problem` set when it cannot
// be served (a named file that cannot be opened or is not accepted).
std::shared_ptr<const Edition> first_edition(const Source& source, const std::string& canonical,
                                             const Trust& trust, std::string& problem)
{
    std::string why;
    std::shared_ptr<const Edition> edition = load_trusted(source, canonical, trust, why);
    bool unsigned_file = !edition && trust.required() && source.kind == Source::Kind::kInstalled;
    if (unsigned_file) {
        // As for a file the library does not accept: the built-in text answers
        // until a signed edition comes.
        log_line("the dictionary file " + printable(source.file()) + " is not used: " + why);
        Source builtin;
        builtin.kind = Source::Kind::kBuiltin;
        edition = Edition::load(builtin, canonical, why);
    }
    if (!edition) {
        problem = source.kind == Source::Kind::kFile ? "--file " + source.path + ": " + why : why;
        return nullptr;
    }
    if (source.kind == Source::Kind::kFile && edition->load_status() != veltorix::kOk) {
        problem = "--file " + source.path + " is not accepted: load status " +
                  veltorix::status_text(edition->load_status());
        return nullptr;
    }
    if (source.kind == Source::Kind::kInstalled && !unsigned_file &&
        edition->load_status() != veltorix::kOk) {
        veltorix::PathProblem path_problem = veltorix::PathProblem::kNone;
        std::string file = source.file(&path_problem);
        if (file.empty())
            log_line("no dictionary file: " + no_file_reason(path_problem));
        else
            log_line("the dictionary file " + printable(file) + " is not used, load status " +
                     veltorix::status_text(edition->load_status()));
    }
    for (const std::string& warning : edition->warnings())
        log_line("warning: " + warning);
    return edition;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "veltorix-fhir: %s\n%s", error.c_str(), usage());
        return 2;
    }
    if (options.help) {
        std::fputs(usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltorix-fhir %s\n", VELTORIX_VERSION);
        return 0;
    }

    set_log_format(options.log_format);
    Trust trust;
    if (!trust.add_keys(options.trusted_keys, error))
        return fail(error);
    // A named file that would block the start (a FIFO) or is no file at all
    // is refused at once, before the signals are taken.
    for (const Source& source : options.sources)
        if (source.kind == Source::Kind::kFile) {
            std::string why = unusable_file(source.path);
            if (!why.empty())
                return fail(why);
        }

    // The signals are taken by this thread alone, with sigwait; every thread
    // started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    log_start();

    // The first loads, on a thread of their own, so that SIGTERM stops the
    // service at once even while a large file loads.
    Editions editions;
    std::unique_ptr<EditionsFolder> folder;
    std::string problem;
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        if (!options.editions_folder.empty()) {
            folder = std::make_unique<EditionsFolder>(options.editions_folder, options.canonical,
                                                      editions, trust);
            std::string why;
            if (!folder->load(why))
                problem = "--editions " + options.editions_folder + ": " + why;
        }
        for (const Source& source : options.sources) {
            if (!problem.empty())
                break;
            std::shared_ptr<const Edition> edition =
                first_edition(source, options.canonical, trust, problem);
            if (!edition)
                break;
            metrics().edition_attempt(true);
            log_line("answering edition \"" + edition->version() + "\" (" +
                     printable(edition->origin()) + ")");
            editions.replace(editions.add_slot(), std::move(edition));
        }
        loaded = true;
    });
    while (!loaded) {
        timespec tick = {0, 50 * 1000 * 1000};
        int received = sigtimedwait(&signals, nullptr, &tick);
        if (received == SIGTERM || received == SIGINT) {
            log_line(std::string("stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                     ") while loading the dictionary");
            leave(0);
        }
    }
    loader.join();
    if (!problem.empty())
        return fail(problem);

    Service service(editions, options.cors);
    HttpServer server;
    if (!server.start(options.listen, options.limits,
                      [&service, &editions, &options](const HttpRequest& request) {
                          HttpResponse response;
                          if (options.metrics && answer_monitoring(request, editions, response))
                              return response;
                          return service.handle(request);
                      },
                      error))
        return fail(error);
    std::printf("listening on %s\n", server.url().c_str());
    std::fflush(stdout);

    // Each edition reloads on its own.
    std::vector<std::unique_ptr<Reloader>> reloaders;
    bool builtin = options.sources.size() == 1 && options.sources[0].kind == Source::Kind::kBuiltin;
    for (std::size_t slot = 0; slot < options.sources.size() && !builtin; ++slot) {
        reloaders.push_back(std::make_unique<Reloader>(options.sources[slot], options.canonical,
                                                       editions, trust, slot));
        if (!reloaders.back()->start())
            log_line("cannot watch the dictionary file; SIGHUP still reloads it");
    }
    if (folder)
        folder->start();

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        if (received == SIGHUP) {
            if (builtin)
                log_line("SIGHUP: the built-in dictionary has no file to load again");
            for (auto& reloader : reloaders)
                reloader->request_reload();
            if (folder)
                folder->request_reload();
            continue;
        }
        log_line(std::string("stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ")");
        break;
    }
    server.stop(kGrace);
    bool finished = true;
    for (auto& reloader : reloaders)
        finished = reloader->stop(kLoadGrace) && finished;
    if (folder)
        finished = folder->stop(kLoadGrace) && finished;
    if (!finished) {
        log_line("stopped (a reload under way left unfinished)");
        leave(0);
    }
    log_line("stopped");
    log_stop(kLogGrace);
    return 0;
}
