#include "server/front.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <microhttpd.h>
#include <sys/socket.h>

#include "server/framing.h"
#include "server/log.h"
#include "server/outcome.h"

namespace veltorix_fhir {

namespace {

using Clock = std::chrono::steady_clock;

struct Watched {
    Framing framing;
    Clock::time_point started;   // when the request under way began
    bool refuse_next = false;    // refused once the requests before it are answered
};

std::vector<std::atomic<Watched*>>* watched = nullptr;
Clock::duration deadline = std::chrono::seconds(10);

std::atomic<Watched*>* slot(int fd)
{
    if (watched == nullptr || fd < 0 || static_cast<std::size_t>(fd) >= watched->size())
        return nullptr;
    return &(*watched)[static_cast<std::size_t>(fd)];
}

void send_all(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // a full socket buffer: the client is not reading, it loses the answer
        sent += static_cast<std::size_t>(n);
    }
}

// Answers `problem` on `fd` and ends the connection: the library reads an
// end of file and closes it.
ssize_t refuse(int fd, const Problem& problem)
{
    std::string body = operation_outcome(problem);
    const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(problem.status));
    std::string head = "HTTP/1.1 " + std::to_string(problem.status) + " " + reason +
                       "\r\nContent-Type: application/fhir+json; charset=utf-8"
                       "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(fd, head + body);
    ::shutdown(fd, SHUT_WR);
    // What the client sent on is read and dropped, so that closing does not
    // reset the connection before the answer is read (recvfrom: recv() is
    // this front's).
    char sink[4096];
    for (int i = 0; i < 16 && ::recvfrom(fd, sink, sizeof sink, MSG_DONTWAIT, nullptr, nullptr) > 0; ++i) {
    }
    log_line("- - " + std::to_string(problem.status) + " (refused: " + problem.message + ")");
    return 0;
}

}  // namespace

void front_init(std::size_t descriptors, std::chrono::seconds request_deadline)
{
    if (watched == nullptr)
        watched = new std::vector<std::atomic<Watched*>>(descriptors);
    deadline = request_deadline;
}

void front_open(int fd)
{
    if (std::atomic<Watched*>* s = slot(fd))
        delete s->exchange(new Watched);
}

void front_close(int fd)
{
    if (std::atomic<Watched*>* s = slot(fd))
        delete s->exchange(nullptr);
}

ssize_t front_recv(int fd, void* buffer, std::size_t length, int flags)
{
    std::atomic<Watched*>* s = slot(fd);
    Watched* w = s != nullptr ? s->load(std::memory_order_acquire) : nullptr;
    if (w == nullptr || (flags & MSG_PEEK) != 0)
        return ::recvfrom(fd, buffer, length, flags, nullptr, nullptr);
    if (w->refuse_next)
        return refuse(fd, w->framing.problem());
    ssize_t n = ::recvfrom(fd, buffer, length, flags, nullptr, nullptr);
    if (n <= 0)
        return n;
    Clock::time_point now = Clock::now();
    bool was_in_request = w->framing.in_request();
    std::uint64_t begun = w->framing.requests();
    std::size_t passed = w->framing.feed(static_cast<const char*>(buffer),
                                         static_cast<std::size_t>(n));
    if (w->framing.requests() != begun || (!was_in_request && w->framing.in_request()))
        w->started = now;
    if (w->framing.failed()) {
        if (passed == 0)
            return refuse(fd, w->framing.problem());
        // The requests before it go on; once they are answered, the
        // library reads again, and finds the end of the reading side.
        w->refuse_next = true;
        ::shutdown(fd, SHUT_RD);
        return static_cast<ssize_t>(passed);
    }
    if (w->framing.in_request() && now - w->started > deadline)
        return refuse(fd, {408, "timeout", "the request's head and body took too long to come"});
    return n;
}

}  // namespace veltorix_fhir
