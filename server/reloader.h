// Puts a new edition in place when the dictionary file changes, or when
// asked (SIGHUP). It watches the file's folder with inotify and looks at the
// file itself once a second, for the changes a watch misses. A new edition
// is loaded and checked completely first; one that the library does not
// accept is logged and left out, and the edition in place keeps answering.
#ifndef VELTORIX_SERVER_RELOADER_H
#define VELTORIX_SERVER_RELOADER_H

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "server/edition.h"
#include "server/trust.h"

namespace veltorix_fhir {

class Reloader {
public:
    Reloader(Source source, std::string canonical, Editions& editions, const Trust& trust);
    ~Reloader();
    Reloader(const Reloader&) = delete;
    Reloader& operator=(const Reloader&) = delete;

    // Starts watching; false when the watcher cannot start.
    bool start();
    // Loads the file again now, changed or not. Safe from any thread.
    void request_reload();
    // Stops watching; false when a load under way has not finished within
    // `wait` (the thread is then left to the end of the process).
    bool stop(std::chrono::milliseconds wait);

    // Loads an edition from the source and puts it in place if the library
    // accepts the file (and, with trusted keys, its signature); logs and
    // counts what happened. Returns whether it was put in place.
    bool reload(const char* reason);

private:
    bool try_reload(const char* reason);
    void run();
    void watch(const std::string& file);
    void signal(char what);

    Source source_;
    std::string canonical_;
    Editions& editions_;
    const Trust& trust_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    int inotify_ = -1;
    int watch_ = -1;
    std::string watched_;   // the file whose folder is watched
    std::atomic<bool> stopping_{false};
    std::atomic<bool> done_{false};
};

// Where the library looks for the machine's dictionary on this system.
constexpr const char* kInstalledFolder = "/var/lib/korvelle/hlx/coffre";

// Why the machine has no dictionary file, in this system's words.
std::string no_file_reason(veltorix::PathProblem problem);

}  // namespace veltorix_fhir

#endif
