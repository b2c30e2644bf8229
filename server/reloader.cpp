/*
 * Keeps one slot of the shared editions in step with a dictionary file, from a background thread.
 * run() sleeps in poll() on a wake pipe and an inotify descriptor, then compares the stat()
 * identity of the file and its signature with the last one seen. A difference, or a reload byte in
 * the pipe, leads through reload() to try_reload(), which swaps the slot once the new edition has
 * loaded. start() creates the pipe, so a request made before it is dropped.
 */
#include "server/reloader.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/log.h"
#include "server/metrics.h"
#include "programs/status.h"

namespace veltorix_fhir {

namespace {

// What tells one version of a file from the next.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    bool operator==(const Identity& o) const
    {
        // Size and modification time can both match after a replacement that preserves them, as cp
        // -p does; the inode or the change time still tells the two apart.
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

Identity identity(const std::string& file)
{
    Identity id;
    struct stat st;
    // An empty name or a failed stat() gives the default Identity, so a missing file equals a
    // missing one, and its later appearance counts as a change.
    if (file.empty() || ::stat(file.c_str(), &st) != 0)
        return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
}

// A file and, when editions must be signed, its signature beside it: a
// change of either is a new edition to look at.
struct Identities {
    Identity file;
    Identity signature;
    bool operator==(const Identities& o) const { return file == o.file && signature == o.signature; }
};

std::string folder_of(const std::string& file)
{
    std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at index 0 is the root itself: "/d.zev" gives "/", where substr(0, 0) would give an
    // empty path. "/a/d.zev" gives "/a".
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string name_of(const std::string& file)
{
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kReload = 'r';
constexpr char kStop = 's';
constexpr milliseconds kPoll{1000};     // the file is looked at this often, events or not
constexpr milliseconds kQuiet{100};     // a change is taken once its events have stopped this long,
constexpr milliseconds kAtMost{500};    // or this long after its first event, whatever follows

int millis_until(Clock::time_point when)
{
    auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
    // The cast drops the fraction, so one is added to wake after the moment, not just before it:
    // 99.6 ms left becomes 99, then 100. Otherwise the last fraction would go in poll() calls that
    // return at once.
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

Reloader::Reloader(Source source, std::string canonical, Editions& editions, const Trust& trust,
                   std::size_t slot)
    : source_(std::move(source)), canonical_(std::move(canonical)), editions_(editions),
      trust_(trust), slot_(slot)
{
}

Reloader::~Reloader()
{
    // The program stops it first, and ends without it when a load holds
    // it; here it is waited for.
    stop(std::chrono::hours(24));
    for (int fd : {wake_[0], wake_[1], inotify_})
        if (fd >= 0)
            ::close(fd);
}

bool Reloader::start()
{
    // Both ends are non-blocking: run() reads until the pipe is empty, and signal() must not hang
    // on a full one. The thread uses both descriptors, so it starts last.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);   // without it: the polling alone
    thread_ = std::thread([this] { run(); });
    return true;
}

void Reloader::signal(char what)
{
    // A full pipe gives EAGAIN and ends the loop; that byte is lost, but those already waiting
    // wake the thread.
    if (wake_[1] >= 0)
        while (::write(wake_[1], &what, 1) < 0 && errno == EINTR) {
        }
}

void Reloader::request_reload() { signal(kReload); }

bool Reloader::stop(std::chrono::milliseconds wait)
{
    if (!thread_.joinable())
        return true;
    // Set before the byte is sent: a thread busy in a reload sees it at the end of that turn,
    // without going back to poll().
    stopping_ = true;
    signal(kStop);
    auto deadline = Clock::now() + wait;
    while (!done_ && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    if (!done_)
        return false;   // still loading: left running, the process ends without it
    thread_.join();
    return true;
}

bool Reloader::reload(const char* reason)
{
    bool taken = try_reload(reason);
    metrics().edition_attempt(taken);
    return taken;
}

bool Reloader::try_reload(const char* reason)
{
    veltorix::PathProblem problem = veltorix::PathProblem::kNone;
    std::string file = source_.file(&problem);
    std::shared_ptr<const Edition> old = editions_.at(slot_);
    std::string keeps = old ? "; edition \"" + old->version() + "\" (" + old->origin() +
                                  ") keeps answering"
                            : "";
    if (file.empty()) {
        log_line(std::string(reason) + ": no dictionary file: " + no_file_reason(problem) + keeps);
        return false;
    }
    std::string why;
    std::shared_ptr<const Edition> edition = load_trusted(source_, canonical_, trust_, why);
    if (!edition) {
        log_line(std::string(reason) + ": " + printable(file) + " refused: " + why + keeps);
        return false;
    }
    if (edition->load_status() != veltorix::kOk) {
        log_line(std::string(reason) + ": " + printable(file) + " refused, load status " +
                 veltorix::status_text(edition->load_status()) + keeps);
        return false;
    }
    editions_.replace(slot_, edition);
    log_line(std::string(reason) + ": now answering edition \"" + edition->version() +
             "\" (" + printable(edition->origin()) + ")");
    for (const std::string& warning : edition->warnings())
        log_line(std::string(reason) + ": warning: " + warning);
    return true;
}

void Reloader::watch(const std::string& file)
{
    // Called at every look, so it returns early while the watch for the same file is live. A
    // failed inotify_add_watch() leaves watch_ at -1, which makes the next look try again.
    if ((file == watched_ && watch_ >= 0) || inotify_ < 0)
        return;
    if (watch_ >= 0)
        ::inotify_rm_watch(inotify_, watch_);
    watched_ = file;
    // The folder is watched, not the file: a watch on the file follows its inode and would miss a
    // new file renamed over the name.
    watch_ = file.empty() ? -1
                          : ::inotify_add_watch(inotify_, folder_of(file).c_str(),
                                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                                    IN_CREATE | IN_DELETE | IN_ATTRIB |
                                                    IN_DELETE_SELF | IN_MOVE_SELF);
}

void Reloader::run()
{
    auto identities = [this](const std::string& f) {
        std::string signature = trust_.signature_of(f);
        return Identities{identity(f), signature.empty() ? Identity() : identity(signature)};
    };
    std::string file = source_.file();
    Identities seen = identities(file);
    watch(file);
    // The file is looked at when its events have settled, or at most a
    // while after the first of them, and once a second anyway; events for
    // other files of the folder move none of these times.
    Clock::time_point next_look = Clock::now() + kPoll;
    Clock::time_point first_event{};
    Clock::time_point last_event{};
    bool pending = false;
    for (;;) {
        // One event at 0 ms is due at 100. Events every 80 ms keep moving the quiet end, so the
        // look then comes at 500, first_event plus kAtMost.
        Clock::time_point due =
            pending ? std::min(last_event + kQuiet, first_event + kAtMost) : next_look;
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {inotify_, POLLIN, 0}};
        int ready = ::poll(fds, inotify_ >= 0 ? 2 : 1, millis_until(due));
        bool forced = false;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            char what[64];
            ssize_t n;
            while ((n = ::read(wake_[0], what, sizeof what)) > 0)
                for (ssize_t i = 0; i < n; ++i) {
                    // A stop byte wins over reload bytes read with it; several reload bytes in one
                    // drain make a single reload.
                    if (what[i] == kStop) {
                        done_ = true;
                        return;
                    }
                    forced = forced || what[i] == kReload;
                }
        }
        if (ready > 0 && inotify_ >= 0 && (fds[1].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            ssize_t n;
            std::string name = name_of(watched_);
            std::string signature = name_of(trust_.signature_of(watched_));
            while ((n = ::read(inotify_, events, sizeof events)) > 0)
                for (char* p = events; p < events + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(p);
                    // A name is present just when len is above 0. Events about the folder itself
                    // carry none and count as well, since the file may have gone with it.
                    if ((event->len > 0 && (name == event->name || signature == event->name)) ||
                        (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
                        last_event = Clock::now();
                        if (!pending)
                            first_event = last_event;
                        pending = true;
                    }
                    // The kernel has dropped the watch, as when the folder is deleted; clearing
                    // both fields makes the next look add a new one.
                    if (event->mask & IN_IGNORED) {
                        watch_ = -1;
                        watched_.clear();
                    }
                    p += sizeof(inotify_event) + event->len;
                }
        }
        Clock::time_point now = Clock::now();
        // Computed afresh, because the events just read may have set pending or moved its end. A
        // wake for an unrelated file, or an interrupted poll(), goes back to waiting.
        if (!forced &&
            now < (pending ? std::min(last_event + kQuiet, first_event + kAtMost) : next_look))
            continue;
        pending = false;
        next_look = now + kPoll;
        file = source_.file();
        watch(file);
        Identities current = identities(file);
        if (forced) {
            seen = current;
            reload("reload asked (SIGHUP)");
        } else if (!(current == seen)) {
            // Recorded before loading, so a refused file is not tried again each second, and a
            // change made during the load shows as a difference at the next look.
            seen = current;
            reload("dictionary file changed");
        }
        if (stopping_)
            break;
    }
    done_ = true;
}

std::string no_file_reason(veltorix::PathProblem problem)
{
    switch (problem) {
    case veltorix::PathProblem::kWindirUnset:
    case veltorix::PathProblem::kWindirEmpty:
        return std::string("there is no folder ") + kInstalledFolder + " (for " +
               kInstalledFolder + "/DICO-FR.ZEV), and WINDIR is " +
               (problem == veltorix::PathProblem::kWindirUnset ? "not set" : "empty");
    default:
        return veltorix::path_problem_meaning(problem);
    }
}

}  // namespace veltorix_fhir
