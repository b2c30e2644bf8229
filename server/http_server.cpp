#include "server/http_server.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    bool headers_read = false;
    bool answered = false;
    std::size_t discarded = 0;   // bytes of a body past its bound, read and dropped
    int status = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kContentType = "application/fhir+json; charset=utf-8";
constexpr std::size_t kMaxDiscardedBytes = 1024 * 1024;

void* on_request_line(void* cls, const char* uri, MHD_Connection*)
{
    auto* server = static_cast<HttpServer*>(cls);
    auto* context = new (std::nothrow) HttpServer::Context{server, {}};
    if (context == nullptr)
        return nullptr;
    context->request.target = uri != nullptr ? uri : "";
    server->in_flight().fetch_add(1);
    return context;
}

MHD_Result queue(MHD_Connection* connection, HttpServer::Context& context,
                 const HttpResponse& answer)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    if (!answer.body.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                answer.content_type.empty() ? kContentType : answer.content_type.c_str());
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

struct HeaderSize {
    std::size_t bytes = 0;
};

MHD_Result add_header_size(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    // "Name: value\r\n"
    static_cast<HeaderSize*>(cls)->bytes +=
        std::strlen(key) + (value != nullptr ? std::strlen(value) : 0) + 4;
    return MHD_YES;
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

// The first call for a request, once its headers are in: the bounds on what
// was sent and on the body announced. True when the request may go on.
bool check_head(MHD_Connection* connection, HttpServer::Context& context, const char* method,
                const char* version, Problem& problem)
{
    HttpRequest& request = context.request;
    request.method = method;
    std::size_t line = std::strlen(method) + request.target.size() + std::strlen(version) + 4;
    if (line > kMaxHeaderBytes) {
        problem = {414, "too-long", "the request line is longer than 8 KB"};
        return false;
    }
    HeaderSize size{line};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, add_header_size, &size);
    if (size.bytes > kMaxHeaderBytes) {
        problem = {431, "too-long", "the request line and headers are longer than 8 KB"};
        return false;
    }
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
                      const char* version, const char* upload_data, size_t* upload_data_size,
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
        if (!check_head(connection, *context, method, version, problem))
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
    return queue(connection, *context, answer);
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

void on_connection(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        metrics().connection_opened();
    else
        metrics().connection_closed();
}

void on_library_error(void*, const char* format, va_list arguments)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    std::size_t n = std::strlen(message);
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
    auto port = static_cast<std::uint16_t>(std::stoul(port_text));
    out = {};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1) {
            error = "\"" + host + "\" is not an IPv6 address";
            return false;
        }
        out.length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out.address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) {
            error = "\"" + host + "\" is not an IPv4 address (an IPv6 one goes in brackets)";
            return false;
        }
        out.length = sizeof(sockaddr_in);
    }
    out.host = host;
    return true;
}

HttpServer::~HttpServer()
{
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
}

bool HttpServer::start(const ListenAddress& address, const ServerLimits& limits,
                       Handler handler, std::string& error)
{
    handler_ = std::move(handler);
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_USE_ITC;
    if (address.address.ss_family == AF_INET6)
        flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &on_request, this,
        MHD_OPTION_EXTERNAL_LOGGER, &on_library_error, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address.address),
        MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
        MHD_OPTION_CONNECTION_LIMIT, limits.max_connections,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.timeout_seconds,
        // The request line and headers must fit in a connection's memory,
        // with room for the checks above to answer past 8 KB.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
        MHD_OPTION_URI_LOG_CALLBACK, &on_request_line, this,
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &on_connection, nullptr,
        MHD_OPTION_END);
    if (daemon_ == nullptr) {
        error = "cannot listen on " + address.host + ": " + std::strerror(errno);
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
    stopping_ = true;
    // The listening socket stops taking connections at once (new ones are
    // refused, not left waiting), but is closed only once the threads that
    // may still look at it are gone.
    MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET)
        ::shutdown(listening, SHUT_RDWR);
    auto deadline = Clock::now() + grace;
    while (in_flight_.load() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}

}  // namespace veltorix_fhir
