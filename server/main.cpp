// veltorix-fhir: a FHIR R4 terminology service answering from the dictionary
// as the library loads it.
#include <csignal>
#include <cstdio>
#include <string>

#include <pthread.h>

#include "include/veltorix.h"
#include "server/edition.h"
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

// How long the requests under way are given to finish after SIGTERM.
constexpr std::chrono::milliseconds kGrace{4000};

int fail(const std::string& message)
{
    std::fprintf(stderr, "veltorix-fhir: %s\n", message.c_str());
    return 1;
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

    // The signals are taken by this thread alone, with sigwait; every thread
    // started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const Source& source = options.source;
    if (source.kind == Source::Kind::kFile) {
        std::FILE* probe = std::fopen(source.path.c_str(), "rb");
        if (probe == nullptr)
            return fail("--file " + source.path + ": cannot be opened");
        std::fclose(probe);
    }
    std::string why;
    std::shared_ptr<const Edition> edition = load_trusted(source, options.canonical, trust, why);
    bool unsigned_file = !edition && trust.required() && source.kind == Source::Kind::kInstalled;
    if (unsigned_file) {
        // As for a file the library does not accept: the built-in text answers
        // until a signed edition comes.
        log_line("the dictionary file " + printable(source.file()) + " is not used: " + why);
        Source builtin;
        builtin.kind = Source::Kind::kBuiltin;
        edition = Edition::load(builtin, options.canonical, why);
    }
    if (!edition)
        return fail(source.kind == Source::Kind::kFile ? "--file " + source.path + ": " + why : why);
    metrics().edition_attempt(true);
    if (source.kind == Source::Kind::kFile && edition->load_status() != veltorix::kOk)
        return fail("--file " + source.path + " is not accepted: load status " +
                    veltorix::status_text(edition->load_status()));
    if (source.kind == Source::Kind::kInstalled && !unsigned_file &&
        edition->load_status() != veltorix::kOk) {
        veltorix::PathProblem problem = veltorix::PathProblem::kNone;
        std::string file = source.file(&problem);
        if (file.empty())
            log_line(std::string("no dictionary file: ") + veltorix::path_problem_meaning(problem));
        else
            log_line("the dictionary file " + printable(file) + " is not used, load status " +
                     veltorix::status_text(edition->load_status()));
    }
    log_line("answering edition \"" + edition->version() + "\" (" +
             printable(edition->origin()) + ")");
    for (const std::string& warning : edition->warnings())
        log_line("warning: " + warning);

    Editions editions;
    editions.replace(edition);
    edition.reset();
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

    Reloader reloader(source, options.canonical, editions, trust);
    if (source.kind != Source::Kind::kBuiltin && !reloader.start())
        log_line("cannot watch the dictionary file; SIGHUP still reloads it");

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        if (received == SIGHUP) {
            if (source.kind == Source::Kind::kBuiltin)
                log_line("SIGHUP: the built-in dictionary has no file to load again");
            else
                reloader.request_reload();
            continue;
        }
        log_line(std::string("stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ")");
        break;
    }
    server.stop(kGrace);
    reloader.stop();
    log_line("stopped");
    return 0;
}
