#include "server/http_server.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/front.h"
#include "server/log.h"
#include "server/log_format.h"
#include "server/metrics.h"
#include "server/outcome.h"
#include "server/request.h"

namespace veltorix_fhir {

// One request, from its request line to its completion.
struct HttpServer::Context {
    HttpServer* server;
    HttpRequest request;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Tells the first on_request call, which brings no body, from the later ones.
    bool headers_read = false;
    bool answered = false;
    std::size_t discarded = 0;   // bytes of a body past its bound, read and dropped
    int status = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kContentType = "application/fhir+json; charset=utf-8";
constexpr std::size_t kMaxDiscardedBytes = 1024 * 1024;

// Runs before the headers are parsed, so the time and the count include a client that is slow to
// send them. The returned pointer becomes *con_cls in the later callbacks.
void* on_request_line(void* cls, const char* uri, MHD_Connection*)
{
    auto* server = static_cast<HttpServer*>(cls);
    auto* context = new (std::nothrow) HttpServer::Context{server, {}};
    if (context == nullptr)
        return nullptr;
    context->request.target = uri != nullptr ? uri : "";
    // Counted only once the Context exists: on_completed returns early on a null one and takes
    // nothing off.
    server->in_flight().fetch_add(1);
    return context;
}

// An answer's text, held by its response until the client has read it.
struct Body {
    std::string text;
    HttpServer* server;
};

void free_body(void* cls)
{
    auto* body = static_cast<Body*>(cls);
    body->server->answer_bytes().fetch_sub(body->text.size());
    delete body;
}

// The block a streamed answer is read in: what a client that does not read
// keeps of it.
constexpr std::size_t kStreamBlockBytes = 16 * 1024;

// A streamed answer, and how far the library has read it.
struct Streamed {
    std::shared_ptr<AnswerStream> stream;
    std::uint64_t read = 0;
};

ssize_t read_stream(void* cls, std::uint64_t position, char* out, size_t room)
{
    auto* streamed = static_cast<Streamed*>(cls);
    // The library reads an answer once, in order; anything else, or an
    // answer shorter than it said, ends the connection.
    if (position != streamed->read)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    std::size_t n = streamed->stream->read(out, room);
    if (n == 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    streamed->read += n;
    return static_cast<ssize_t>(n);
}

void free_stream(void* cls) { delete static_cast<Streamed*>(cls); }

// The response of an answer held whole, counted against the bound, or
// null (out of memory).
MHD_Response* whole_response(HttpServer& server, std::string text)
{
    // The response holds the answer's text itself, rather than a copy.
    auto* body = new (std::nothrow) Body{std::move(text), &server};
    if (body == nullptr)
        return nullptr;
    server.answer_bytes().fetch_add(body->text.size());
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->text.size(), body->text.data(), &free_body, body);
    if (response == nullptr)
        free_body(body);
    return response;
}

MHD_Response* streamed_response(std::shared_ptr<AnswerStream> stream)
{
    std::uint64_t size = stream->size();
    auto* streamed = new (std::nothrow) Streamed{std::move(stream)};
    if (streamed == nullptr)
        return nullptr;
    MHD_Response* response = MHD_create_response_from_callback(
        size, kStreamBlockBytes, &read_stream, streamed, &free_stream);
    if (response == nullptr)
        free_stream(streamed);
    return response;
}

MHD_Result queue(MHD_Connection* connection, HttpServer::Context& context, HttpResponse answer)
{
    HttpServer& server = *context.server;
    // Clients that do not read their answers keep those held whole in
    // memory: a large one past the bound waits for them to read, the client
    // told to come back (the threads checking at once may pass it by an
    // answer each). A streamed answer holds a block, and always goes.
    std::size_t size = answer.body.size();
    bool too_many = !answer.stream && size > kAlwaysSentBytes &&
                    server.answer_bytes().load() + size > server.answer_bytes_limit();
    if (too_many)
        answer = {503, operation_outcome({503, "transient",
                                          "too many large answers are being sent; try again"}),
                  {}};
    const bool response_has_body =
        answer.stream ? answer.stream->size() > 0 : !answer.body.empty();
    const std::string content_type = answer.content_type;
    MHD_Response* response = answer.stream ? streamed_response(std::move(answer.stream))
                                           : whole_response(server, std::move(answer.body));
    if (response == nullptr)
        return MHD_NO;
    if (too_many)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    if (response_has_body)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                content_type.empty() ? kContentType : content_type.c_str());
    for (const auto& field : answer.headers)
        MHD_add_response_header(response, field.first.c_str(), field.second.c_str());
    if (!answer.allow.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, answer.allow.c_str());
    if (context.server->stopping())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    context.answered = true;
    context.status = answer.status;
    return result;
}

MHD_Result queue_problem(MHD_Connection* connection, HttpServer::Context& context,
                         const Problem& problem)
{
    return queue(connection, context, {problem.status, operation_outcome(problem), {}});
}

MHD_Result add_header(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<HeaderList*>(cls)->emplace_back(key, value != nullptr ? value : "");
    return MHD_YES;
}

const char* header(MHD_Connection* connection, const char* name)
{
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// The first call for a request, once its headers are in (their framing and
// size checked by the front already): the bound on the body announced. True
// when the request may go on.
bool check_head(MHD_Connection* connection, HttpServer::Context& context, const char* method,
                Problem& problem)
{
    HttpRequest& request = context.request;
    request.method = method;
    if (const char* length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        char* end = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(length, &end, 10);
        if (errno != 0 || n > kMaxBodyBytes) {
            problem = {413, "too-long", "the body is longer than 64 KB"};
            return false;
        }
    }
    if (const char* accept = header(connection, MHD_HTTP_HEADER_ACCEPT))
        request.accept = accept;
    if (const char* type = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE))
        request.content_type = type;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, add_header, &request.headers);
    return true;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char*, const char* method,
                      const char*, const char* upload_data, size_t* upload_data_size,
                      void** con_cls)
{
    auto* context = static_cast<HttpServer::Context*>(*con_cls);
    if (context == nullptr)
        return MHD_NO;   // out of memory at the request line
    auto* server = static_cast<HttpServer*>(cls);
    if (context->answered) {
        // The rest of a body that was refused.
        *upload_data_size = 0;
        return MHD_YES;
    }
    if (!context->headers_read) {
        context->headers_read = true;
        Problem problem;
        if (!check_head(connection, *context, method, problem))
            return queue_problem(connection, *context, problem);
        return MHD_YES;
    }
    if (*upload_data_size != 0) {
        // A body of no announced length (chunked) that runs past its bound
        // is read to its end and dropped, and gets 413; one that goes on
        // for long past it loses its connection.
        std::string& body = context->request.body;
        if (context->discarded > 0 || body.size() + *upload_data_size > kMaxBodyBytes) {
            context->discarded += *upload_data_size;
            *upload_data_size = 0;
            return context->discarded > kMaxDiscardedBytes ? MHD_NO : MHD_YES;
        }
        body.append(upload_data, *upload_data_size);
        *upload_data_size = 0;
        return MHD_YES;
    }
    if (context->discarded > 0)
        return queue_problem(connection, *context,
                             {413, "too-long", "the body is longer than 64 KB"});
    HttpResponse answer;
    try {
        answer = server->handler()(context->request);
    } catch (const std::exception& e) {
        log_line(std::string("error: ") + e.what());
        answer = {500, operation_outcome({500, "exception", "the service failed"}), {}};
    }
    return queue(connection, *context, std::move(answer));
}

void on_completed(void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode code)
{
    auto* context = static_cast<HttpServer::Context*>(*con_cls);
    *con_cls = nullptr;
    if (context == nullptr)
        return;
    auto* server = static_cast<HttpServer*>(cls);
    long long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                           Clock::now() - context->started)
                           .count();
    const std::string& target = context->request.target;
    RequestRecord record;
    record.method = context->request.method;
    record.path = std::string_view(target).substr(0, target.find('?'));
    record.status = context->answered ? context->status : 0;
    record.micros = micros;
    record.ending = code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED    ? "timed out"
                    : code == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN ? "shut down"
                                                                      : "connection closed";
    metrics().request_done(target, record.status, micros);
    log_request(record);
    delete context;
    server->in_flight().fetch_sub(1);
}

void on_connection(void*, MHD_Connection* connection, void**,
                   MHD_ConnectionNotificationCode code)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr)
        return;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        front_open(info->connect_fd);
        metrics().connection_opened();
    } else {
        front_close(info->connect_fd);
        metrics().connection_closed();
    }
}

void on_library_error(void*, const char* format, va_list arguments)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    std::size_t n = std::strlen(message);
    // log_line adds its own line end.
    while (n > 0 && message[n - 1] == '\n')
        message[--n] = '\0';
    log_line(std::string("http: ") + message);
}

}  // namespace

bool parse_listen_address(const std::string& text, ListenAddress& out, std::string& error)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) {
        error = "expected ADDR:PORT, such as 127.0.0.1:8080";
        return false;
    }
    std::string host = text.substr(0, colon);
    std::string port_text = text.substr(colon + 1);
    if (port_text.find_first_not_of("0123456789") != std::string::npos ||
        port_text.size() > 5 || std::stoul(port_text) > 65535) {
        error = "the port is not a number from 0 to 65535";
        return false;
    }
    bool v6 = host.size() > 2 && host.front() == '[' && host.back() == ']';
    std::string numeric = v6 ? host.substr(1, host.size() - 2) : host;
    // A numeric address alone, never a name to look up; an IPv6 one may
    // carry its zone ("fe80::1%eth0"), which must name an interface.
    addrinfo hints = {};
    hints.ai_family = v6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    int failure = getaddrinfo(numeric.c_str(), port_text.c_str(), &hints, &found);
    if (failure != 0 || found == nullptr) {
        if (v6 && numeric.find('%') != std::string::npos)
            error = "\"" + host + "\" is not an IPv6 address with the name of an interface of "
                    "this machine after %";
        else
            error = v6 ? "\"" + host + "\" is not an IPv6 address"
                       : "\"" + host + "\" is not an IPv4 address (an IPv6 one goes in brackets)";
        if (found != nullptr)
            freeaddrinfo(found);
        return false;
    }
    out = {};
    std::memcpy(&out.address, found->ai_addr, found->ai_addrlen);
    out.length = found->ai_addrlen;
    freeaddrinfo(found);
    out.host = host;
    out.text = text;
    return true;
}

std::size_t raise_descriptor_limit()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // The front keeps a slot for each descriptor: an unlimited or huge
    // limit is taken as a million.
    constexpr rlim_t kMost = 1 << 20;
    return static_cast<std::size_t>(limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMost
                                        ? kMost
                                        : limit.rlim_cur);
}

unsigned connection_cap(unsigned asked, std::size_t descriptors)
{
    // Standard streams, the listening socket, the threads' wake-up pipes,
    // the watch, the dictionary files being read: 64 is ample.
    constexpr std::size_t kKept = 64;
    std::size_t room = descriptors > kKept + 1 ? descriptors - kKept : 1;
    return static_cast<unsigned>(asked < room ? asked : room);
}

HttpServer::~HttpServer()
{
    // Null after stop() or a failed start. Otherwise the daemon ends here, without a grace period,
    // while the handler its threads use still exists.
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
}

bool HttpServer::start(const ListenAddress& address, const ServerLimits& limits,
                       Handler handler, std::string& error)
{
    handler_ = std::move(handler);
    answer_bytes_limit_ = limits.answer_bytes;
    std::size_t descriptors = raise_descriptor_limit();
    unsigned connections = connection_cap(limits.max_connections, descriptors);
    if (connections < limits.max_connections)
        log_line("at most " + std::to_string(connections) + " connections, under the limit of " +
                 std::to_string(descriptors) + " open files");
    front_init(descriptors, std::chrono::seconds(limits.header_timeout_seconds));
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_ITC;
    if (address.address.ss_family == AF_INET6) {
        // [::] takes IPv4 clients too, as ::ffff:a.b.c.d, and an IPv4
        // address written so ([::ffff:127.0.0.1]) is that address; another
        // IPv6 address is its own.
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.address);
        flags |= IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) || IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)
                     ? MHD_USE_DUAL_STACK
                     : MHD_USE_IPv6;
    }
    errno = 0;
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &on_request, this,
        MHD_OPTION_EXTERNAL_LOGGER, &on_library_error, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address.address),
        MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
        MHD_OPTION_CONNECTION_LIMIT, connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.per_address,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.timeout_seconds,
        // The request line and headers (8 KB and 100 fields at most, checked
        // by the front) and the parameters the library reads from the query
        // (200 at most) must fit in a connection's memory, which the library
        // clears for each request: no larger than that.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
        MHD_OPTION_URI_LOG_CALLBACK, &on_request_line, this,
        MHD_OPTION_NOTIFY_CONNECTION, &on_connection, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, this,
        MHD_OPTION_END);
    if (daemon_ == nullptr) {
        int why = errno;
        error = "cannot listen on " + address.text +
                (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    unsigned port = info != nullptr ? info->port : 0;
    url_ = "http://" + address.host + ":" + std::to_string(port) + "/";
    return true;
}

void HttpServer::stop(std::chrono::milliseconds grace)
{
    if (daemon_ == nullptr)
        return;
    // Set first, so that answers queued from now on carry "Connection: close".
    stopping_ = true;
    // The listening socket stops taking connections at once (new ones are
    // refused, not left waiting), but is closed only once the threads that
    // may still look at it are gone.
    MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET)
        ::shutdown(listening, SHUT_RDWR);
    auto deadline = Clock::now() + grace;
    // Checks every 10 ms and leaves early once nothing is in flight. Requests still open at the
    // deadline are ended by MHD_stop_daemon.
    while (in_flight_.load() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MHD_stop_daemon(daemon_);
    // Makes a second stop() and the destructor do nothing.
    daemon_ = nullptr;
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}

}  // namespace veltorix_fhir
