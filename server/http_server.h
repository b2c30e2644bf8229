// The HTTP side of the service, on libmicrohttpd: a pool of threads, a cap on
// connections (below the descriptors the process may open) and on those of
// one address, a read timeout and a deadline for a request's head and body,
// the framing rules and bounds of framing.h and request.h (answered with an
// OperationOutcome), one log line per request, and a stop that lets the
// requests under way finish.
#ifndef VELTORIX_SERVER_HTTP_SERVER_H
#define VELTORIX_SERVER_HTTP_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include "server/answer_stream.h"
#include "server/ascii_case.h"

struct MHD_Daemon;

namespace veltorix_fhir {

// Header fields as sent or to send: name and value, in order.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name` (case aside), or null.
inline const std::string* find_header(const HeaderList& headers, std::string_view name)
{
    for (const auto& field : headers)
        if (same_ignoring_case(field.first, name))
            return &field.second;
    return nullptr;
}

struct HttpRequest {
    std::string method;
    std::string target;         // the request target as sent: path and query
    std::string accept;         // the Accept header; empty when absent
    std::string content_type;   // the Content-Type header; empty when absent
    std::string body;
    HeaderList headers;         // every header field

    const std::string* header(std::string_view name) const { return find_header(headers, name); }
};

struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status_, std::string body_ = {}, std::string allow_ = {},
                 std::string type_ = {})
        : status(status_), body(std::move(body_)), allow(std::move(allow_)),
          content_type(std::move(type_))
    {
    }

    // An answer sent as it is made, in place of `body`.
    static HttpResponse streamed(std::shared_ptr<AnswerStream> stream)
    {
        HttpResponse answer;
        answer.stream = std::move(stream);
        return answer;
    }

    int status = 200;
    std::string body;           // FHIR JSON; none for 204 and 304
    std::shared_ptr<AnswerStream> stream;   // when set, the body, sent a block at a time
    std::string allow;          // the Allow header of a 405; empty otherwise
    HeaderList headers;         // more header fields to send
    std::string content_type;   // empty: FHIR JSON
};

// Answers one request; runs on the server's threads, several at once.
using Handler = std::function<HttpResponse(const HttpRequest&)>;

struct ListenAddress {
    sockaddr_storage address = {};
    socklen_t length = 0;
    std::string host;   // as given, for the URL: "127.0.0.1", "[::1]"
    std::string text;   // ADDR:PORT as given, for messages
};

// Reads "ADDR:PORT" (an IPv4 address, or an IPv6 one in brackets, with a
// zone such as [fe80::1%eth0] for a link-local one) into `out`; false with
// `error` set when it is not one. [::] takes IPv4 clients too.
bool parse_listen_address(const std::string& text, ListenAddress& out, std::string& error);

struct ServerLimits {
    unsigned threads = 4;
    unsigned max_connections = 1024;
    unsigned per_address = 128;      // connections open at once from one client address
    unsigned timeout_seconds = 10;   // a connection that sends nothing this long is closed
    unsigned header_timeout_seconds = 10;   // the whole head and body of a request must come by then
    // The bytes of the answers held whole until their clients have read
    // them: past it, a large one gets 503 (small ones always go). Streamed
    // answers hold a block each, and never count.
    std::size_t answer_bytes = std::size_t{256} << 20;
};

// An answer this small is always sent, whatever the answers under way hold.
constexpr std::size_t kAlwaysSentBytes = 64 * 1024;

// Raises the process's soft limit on descriptors to its hard one; returns
// the limit in place.
std::size_t raise_descriptor_limit();

// The connections that may be open at once under `descriptors`: `asked`,
// or fewer so that the files, the watch and the log keep descriptors.
unsigned connection_cap(unsigned asked, std::size_t descriptors);

class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens and serves with `handler`; false with `error` set when the
    // address cannot be listened on.
    bool start(const ListenAddress& address, const ServerLimits& limits, Handler handler,
               std::string& error);

    // "http://ADDR:PORT/", with the port actually bound.
    const std::string& url() const { return url_; }

    // Stops accepting connections, lets the requests under way finish (for
    // at most `grace`), then closes every connection.
    void stop(std::chrono::milliseconds grace);

    // For the callbacks.
    struct Context;
    Handler& handler() { return handler_; }
    std::atomic<int>& in_flight() { return in_flight_; }
    // The bytes the answers being sent hold, and their bound.
    std::atomic<std::size_t>& answer_bytes() { return answer_bytes_; }
    std::size_t answer_bytes_limit() const { return answer_bytes_limit_; }
    bool stopping() const { return stopping_.load(); }

private:
    MHD_Daemon* daemon_ = nullptr;
    Handler handler_;
    std::string url_;
    std::atomic<int> in_flight_{0};
    std::atomic<std::size_t> answer_bytes_{0};
    std::size_t answer_bytes_limit_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace veltorix_fhir

#endif
