/*
 * Gives each accepted file of a folder a slot in Editions and a Reloader of its own, and looks for
 * new files from a background thread. load() and scan() both list the folder, then pass files to
 * take(), which must be called with lock_ held. load() comes before start(): until then take()
 * creates reloaders without starting them, and start() starts those along with the thread. No file
 * is taken out of served_, even when it leaves the folder.
 */
#include "server/editions_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "server/log.h"
#include "programs/status.h"

namespace veltorix_fhir {

namespace {

constexpr std::chrono::milliseconds kScanPeriod{1000};

// What tells one state of a file from the next, for a file refused.
std::string state_of(const std::string& file)
{
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return {};
    // Size, modification time and inode together, so that a file rewritten at the same size or
    // replaced by another still counts as changed.
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

// The regular files of `folder`, in name order; false when it cannot be read.
bool files_of(const std::string& folder, std::vector<std::string>& files, std::string& why)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored))
            files.push_back(entry.path().string());
    }
    if (error) {
        why = "cannot be read: " + error.message();
        return false;
    }
    // A folder is listed in no fixed order. Sorting makes the slots follow the names at load, so
    // of two editions with the same date and number, the file later by name comes first.
    std::sort(files.begin(), files.end());
    return true;
}

}  // namespace

EditionsFolder::EditionsFolder(std::string folder, std::string canonical, Editions& editions,
                               const Trust& trust)
    : folder_(std::move(folder)), canonical_(std::move(canonical)), editions_(editions),
      trust_(trust)
{
}

EditionsFolder::~EditionsFolder() { stop(std::chrono::milliseconds(1000)); }

bool EditionsFolder::take(const std::string& file, const char* reason)
{
    Source source;
    source.kind = Source::Kind::kFile;
    source.path = file;
    std::string why;
    std::shared_ptr<const Edition> edition = load_trusted(source, canonical_, trust_, why);
    // An edition with a bad status holds the built-in text, not this file's, so it must not be
    // served in the file's name.
    if (edition && edition->load_status() != veltorix::kOk)
        why = "not accepted: load status " + veltorix::status_text(edition->load_status());
    if (!edition || edition->load_status() != veltorix::kOk) {
        log_line(std::string(reason) + ": " + printable(file) + " " + why + "; left out");
        refused_[file] = state_of(file);
        return false;
    }
    refused_.erase(file);
    log_line(std::string(reason) + ": answering edition \"" + edition->version() + "\" (" +
             printable(edition->origin()) + ")");
    // The slot is added only after acceptance, so a refused file leaves no empty one. The edition
    // is moved away on the next line, so the log line above has to come first.
    std::size_t slot = editions_.add_slot();
    editions_.replace(slot, std::move(edition));
    auto reloader = std::make_unique<Reloader>(source, canonical_, editions_, trust_, slot);
    if (watching_ && !reloader->start())
        log_line("cannot watch " + printable(file) + "; SIGHUP still reloads it");
    // Kept even when watching failed, because request_reload() reaches reloaders through this map.
    served_[file] = std::move(reloader);
    return true;
}

bool EditionsFolder::load(std::string& why)
{
    std::vector<std::string> files;
    if (!files_of(folder_, files, why))
        return false;
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& file : files)
        take(file, "--editions");
    if (served_.empty()) {
        why = "no dictionary file there is accepted";
        return false;
    }
    return true;
}

void EditionsFolder::scan()
{
    std::vector<std::string> files;
    std::string why;
    if (!files_of(folder_, files, why))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& file : files) {
        if (served_.count(file) > 0)
            continue;
        // A refused file is loaded again only once its state differs, which spares a full load and
        // a log line at each scan.
        auto refused = refused_.find(file);
        if (refused != refused_.end() && refused->second == state_of(file))
            continue;
        take(file, "new file in the editions folder");
    }
}

void EditionsFolder::start()
{
    std::lock_guard<std::mutex> hold(lock_);
    watching_ = true;
    for (auto& [file, reloader] : served_)
        if (!reloader->start())
            log_line("cannot watch " + printable(file) + "; SIGHUP still reloads it");
    thread_ = std::thread([this] { run(); });
}

void EditionsFolder::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        if (wake_.wait_for(hold, kScanPeriod, [this] { return stopping_; }))
            break;
        // scan() takes the same lock, which is not recursive, so holding it here would deadlock.
        // The loop condition then catches a stop asked for during the scan.
        hold.unlock();
        scan();
        hold.lock();
    }
}

void EditionsFolder::request_reload()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [file, reloader] : served_)
        reloader->request_reload();
}

bool EditionsFolder::stop(std::chrono::milliseconds wait)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, since run() needs it to see stopping_ and leave. After the join no
    // scan can add to served_.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    bool finished = true;
    // The call stands before && so that each reloader is stopped even after an earlier one has run
    // out of time.
    for (auto& [file, reloader] : served_)
        finished = reloader->stop(wait) && finished;
    return finished;
}

}  // namespace veltorix_fhir
