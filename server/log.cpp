#include "server/log.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "server/log_format.h"

namespace veltorix_fhir {

namespace {

void write_all(const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

constexpr std::chrono::milliseconds kBatchWait{10};
constexpr std::size_t kWakeLines = kLogQueueLines / 4;
constexpr std::size_t kBatchLines = 512;

// The queue and its writer. Never destroyed: a writer blocked on a reader
// that does not read may outlive main().
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;       // for the writer
    std::condition_variable written;    // for log_stop
    std::deque<std::string> lines;
    std::size_t dropped = 0;
    bool running = false;
    bool writing = false;
    bool idle = false;    // the writer waits for lines
    bool flush = false;   // log_stop waits: write at once

    void run()
    {
        std::deque<std::string> taken;
        std::string batch;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            idle = true;
            wake.wait(lock, [this] { return flush || !lines.empty() || dropped > 0; });
            idle = false;
            flush = false;
            // At most a batch at a time, so that what the writer holds while
            // a reader does not read stays small beside the queue.
            std::size_t n = std::min(lines.size(), kBatchLines);
            taken.assign(std::make_move_iterator(lines.begin()),
                         std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(n)));
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
            std::size_t lost = dropped;
            dropped = 0;
            writing = true;
            lock.unlock();
            batch.clear();
            for (const std::string& line : taken)
                batch += line;
            if (lost > 0)
                batch += "veltorix-fhir: " + std::to_string(lost) + " log lines dropped\n";
            write_all(batch);
            lock.lock();
            writing = false;
            written.notify_all();
            // A busy service: let lines gather for a moment rather than be
            // woken for each (a quarter of the queue, or a stop, wakes it).
            if (taken.size() > 1 && !flush)
                wake.wait_for(lock, kBatchWait,
                              [this] { return flush || lines.size() >= kWakeLines; });
        }
    }
};

Queue& queue()
{
    static Queue* q = new Queue;
    return *q;
}

// Queues a whole line, or writes it at once when no writer runs.
void queue_line(std::string line)
{
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.running) {
            if (q.lines.size() < kLogQueueLines)
                q.lines.push_back(std::move(line));
            else
                ++q.dropped;
            if ((q.idle && q.lines.size() == 1) || q.lines.size() == kWakeLines) {
                q.idle = false;
                q.wake.notify_one();
            }
            return;
        }
    }
    write_all(line);
}

}  // namespace

void log_line(std::string_view message) { queue_line(format_event(message)); }

void log_request(const RequestRecord& request) { queue_line(format_request(request)); }

void log_start()
{
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.running)
        return;
    q.running = true;
    std::thread([&q] { q.run(); }).detach();
}

void log_stop(std::chrono::milliseconds wait)
{
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.flush = true;
    q.wake.notify_one();
    q.written.wait_for(lock, wait,
                       [&q] { return q.lines.empty() && q.dropped == 0 && !q.writing; });
    // A writer still blocked keeps what it holds; what is queued now goes
    // with it, and later lines are written at once only if it is idle.
    if (q.lines.empty() && q.dropped == 0 && !q.writing)
        q.running = false;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a literal \x0A in the text differs from an escaped
        // newline.
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
    }
    return out;
}

}  // namespace veltorix_fhir
