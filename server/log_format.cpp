/*
 * Turns events and ended requests into log lines, as plain text or JSON, for log.cpp to queue or
 * write. The format is one process-wide setting read on each call, so a change leaves lines
 * already queued as they were.
 */
#include "server/log_format.h"

#include <atomic>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "server/log.h"

namespace veltorix_fhir {

namespace {

std::atomic<LogFormat> chosen{LogFormat::kText};
constexpr const char* kPrefix = "veltorix-fhir: ";

// Indent -1 keeps the object on one line. Invalid UTF-8 becomes U+FFFD, where the default handler
// would throw out of the logging call.
std::string json_line(const nlohmann::ordered_json& object)
{
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

void set_log_format(LogFormat format) { chosen.store(format); }
// Relaxed is enough: the value guards no other data.
LogFormat log_format() { return chosen.load(std::memory_order_relaxed); }

std::string format_event(std::string_view message)
{
    if (log_format() == LogFormat::kJson)
        return json_line({{"message", message}});
    std::string line = kPrefix;
    line.append(message);
    line += '\n';
    return line;
}

std::string format_request(const RequestRecord& request)
{
    // What a client sent is shown printable, and cut, in either form.
    std::string method = request.method.empty() ? std::string() : printable(request.method.substr(0, 16));
    // The cut counts bytes before escaping: a 0x01 byte uses one of the 200 but shows as four
    // characters.
    std::string path = printable(request.path.substr(0, 200));
    if (log_format() == LogFormat::kJson) {
        nlohmann::ordered_json object = {
            {"method", method.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(method)},
            {"path", path},
            {"status", request.status != 0 ? nlohmann::ordered_json(request.status)
                                           : nlohmann::ordered_json(nullptr)},
            {"micros", request.micros}};
        // Status 0 means no answer was queued, so the ending says why.
        if (request.status == 0)
            object["ending"] = request.ending;
        return json_line(object);
    }
    char line[512];
    // Same rule as the JSON form, with "-" where that has null.
    if (request.status != 0)
        std::snprintf(line, sizeof line, "%s%s %s %d %lldus\n", kPrefix,
                      method.empty() ? "-" : method.c_str(), path.c_str(), request.status,
                      request.micros);
    else
        std::snprintf(line, sizeof line, "%s%s %s - %lldus (%s)\n", kPrefix,
                      method.empty() ? "-" : method.c_str(), path.c_str(), request.micros,
                      request.ending);
    return line;
}

}  // namespace veltorix_fhir
