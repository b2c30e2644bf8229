// How a line of the service's log reads: as text ("veltorix-fhir: ...", the
// default) or as one JSON object a line (--log-format json), for a log
// collector.
#ifndef VELTORIX_SERVER_LOG_FORMAT_H
#define VELTORIX_SERVER_LOG_FORMAT_H

#include <string>
#include <string_view>

namespace veltorix_fhir {

enum class LogFormat { kText, kJson };

// Chosen once, at start, before any thread logs.
void set_log_format(LogFormat format);
LogFormat log_format();

// One request, as logged when it ends.
struct RequestRecord {
    std::string_view method;   // empty: the request line was not read
    std::string_view path;     // the target without its query
    int status = 0;            // 0: not answered
    long long micros = 0;
    const char* ending = "";   // when not answered: "timed out", "shut down", "connection closed"
};

// The whole line, its end included: an event (`message`) or a request.
//   text  veltorix-fhir: MESSAGE
//         veltorix-fhir: GET /metadata 200 152us | GET /x - 10000000us (timed out)
//   json  {"message":"..."}
//         {"method":"GET","path":"/metadata","status":200,"micros":152}
//         {"method":"GET","path":"/x","status":null,"micros":10000000,"ending":"timed out"}
std::string format_event(std::string_view message);
std::string format_request(const RequestRecord& request);

}  // namespace veltorix_fhir

#endif
