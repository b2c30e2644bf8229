// --editions DIR: every dictionary file of a folder that the library
// accepts, each an edition of its own, kept up to date by a Reloader of its
// own. The folder is looked at once a second: a file added later is served
// once the library accepts it; a file refused (not a dictionary, or one
// still being written) is tried again when it changes.
#ifndef VELTORIX_SERVER_EDITIONS_FOLDER_H
#define VELTORIX_SERVER_EDITIONS_FOLDER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/edition.h"
#include "server/reloader.h"
#include "server/trust.h"

namespace veltorix_fhir {

class EditionsFolder {
public:
    // With trusted keys, only a file signed by one of them is served.
    EditionsFolder(std::string folder, std::string canonical, Editions& editions,
                   const Trust& trust);
    ~EditionsFolder();
    EditionsFolder(const EditionsFolder&) = delete;
    EditionsFolder& operator=(const EditionsFolder&) = delete;

    // Serves every file there that the library accepts; false with `why`
    // when the folder cannot be read or none is accepted.
    bool load(std::string& why);
    // Starts watching the files served and the folder.
    void start();
    // Loads every file served again (SIGHUP).
    void request_reload();
    // Stops watching; false when a reload under way did not finish within
    // `wait` (each file's reloader is given that long).
    bool stop(std::chrono::milliseconds wait);

private:
    // Serves `file` when the library accepts it; logs why not otherwise.
    bool take(const std::string& file, const char* reason);
    // Looks for files not served yet.
    void scan();
    void run();

    std::string folder_;
    std::string canonical_;
    Editions& editions_;
    const Trust& trust_;
    std::mutex lock_;   // guards what follows
    std::map<std::string, std::unique_ptr<Reloader>> served_;
    std::map<std::string, std::string> refused_;   // file: what it was when refused
    bool watching_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace veltorix_fhir

#endif
