// veltorix-fhir: a FHIR R4 terminology service answering from the dictionary
// as the library loads it.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>
#include <cstdio>
#include <string>

#include <pthread.h>

#include "include/veltorix.h"
#include "server/edition.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/options.h"
#include "server/reloader.h"
#include "server/service.h"
#include "zev/status.h"

using namespace veltorix_fhir;

namespace {

// How long the requests under way are given to finish after SIGTERM.
constexpr std::chrono::milliseconds kGrace{4000};

int fail(const std::string& message)
{
    std::fprintf(stderr, "veltorix-fhir: %s\n", message.c_str());
    return 1;
}

// The first edition of `source`; null with `problem` set when it cannot
// be served (a named file that cannot be opened or is not accepted).
std::shared_ptr<const Edition> first_edition(const Source& source, const std::string& canonical,
                                             std::string& problem)
{
    if (source.kind == Source::Kind::kFile) {
        std::FILE* probe = std::fopen(source.path.c_str(), "rb");
        if (probe == nullptr) {
            problem = "--file " + source.path + ": cannot be opened";
            return nullptr;
        }
        std::fclose(probe);
    }
    std::string why;
    std::shared_ptr<const Edition> edition = Edition::load(source, canonical, why);
    if (!edition) {
        problem = why;
        return nullptr;
    }
    if (source.kind == Source::Kind::kFile && edition->load_status() != veltorix::kOk) {
        problem = "--file " + source.path + " is not accepted: load status " +
                  zev::status_text(edition->load_status());
        return nullptr;
    }
    if (source.kind == Source::Kind::kInstalled && edition->load_status() != veltorix::kOk) {
        veltorix::PathProblem path_problem = veltorix::PathProblem::kNone;
        std::string file = source.file(&path_problem);
        if (file.empty())
            log_line(std::string("no dictionary file: ") + zev::path_problem_meaning(path_problem));
        else
            log_line("the dictionary file " + printable(file) + " is not used, load status " +
                     zev::status_text(edition->load_status()));
    }
    return edition;
}

// A file source for every regular file of `folder`, in name order.
bool folder_sources(const std::string& folder, std::vector<Source>& sources, std::string& why)
{
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored))
            files.push_back(entry.path().string());
    }
    if (error) {
        why = "cannot be read: " + error.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (std::string& file : files) {
        Source source;
        source.kind = Source::Kind::kFile;
        source.path = std::move(file);
        sources.push_back(std::move(source));
    }
    return true;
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

    // The signals are taken by this thread alone, with sigwait; every thread
    // started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Source> sources = options.sources;
    if (!options.editions_folder.empty()) {
        std::string why;
        if (!folder_sources(options.editions_folder, sources, why))
            return fail("--editions " + options.editions_folder + ": " + why);
    }
    bool folder = !options.editions_folder.empty();
    Editions editions;
    std::vector<Source> served;
    for (const Source& source : sources) {
        std::string problem;
        std::shared_ptr<const Edition> edition = first_edition(source, options.canonical, problem);
        if (!edition) {
            if (!folder)
                return fail(problem);
            log_line("--editions: " + problem + "; left out");
            continue;
        }
        log_line("answering edition \"" + edition->version() + "\" (" +
                 printable(edition->origin()) + ")");
        editions.replace(served.size(), std::move(edition));
        served.push_back(source);
    }
    if (served.empty())
        return fail("--editions " + options.editions_folder + ": no dictionary file there is accepted");

    Service service(editions);
    HttpServer server;
    if (!server.start(options.listen, options.limits,
                      [&service](const HttpRequest& request) { return service.handle(request); },
                      error))
        return fail(error);
    std::printf("listening on %s\n", server.url().c_str());
    std::fflush(stdout);

    // Each edition reloads on its own.
    std::vector<std::unique_ptr<Reloader>> reloaders;
    bool builtin = served.size() == 1 && served[0].kind == Source::Kind::kBuiltin;
    for (std::size_t slot = 0; slot < served.size() && !builtin; ++slot) {
        reloaders.push_back(
            std::make_unique<Reloader>(served[slot], options.canonical, editions, slot));
        if (!reloaders.back()->start())
            log_line("cannot watch the dictionary file; SIGHUP still reloads it");
    }

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        if (received == SIGHUP) {
            if (builtin)
                log_line("SIGHUP: the built-in dictionary has no file to load again");
            for (auto& reloader : reloaders)
                reloader->request_reload();
            continue;
        }
        log_line(std::string("stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ")");
        break;
    }
    server.stop(kGrace);
    for (auto& reloader : reloaders)
        reloader->stop();
    log_line("stopped");
    return 0;
}
