// The service's log: one line per event on standard error, each written in
// one piece so that lines from several threads never mix.
#ifndef VELTORIX_SERVER_LOG_H
#define VELTORIX_SERVER_LOG_H

#include <string>
#include <string_view>

namespace veltorix_fhir {

// Writes "veltorix-fhir: " + `message` + "\n", or its JSON form (log_format.h).
void log_line(std::string_view message);

struct RequestRecord;
// Writes the line of one request that has ended.
void log_request(const RequestRecord& request);

// `text` with every byte outside printable ASCII as \xHH, so that what a
// client sent cannot forge or break a log line.
std::string printable(std::string_view text);

}  // namespace veltorix_fhir

#endif
