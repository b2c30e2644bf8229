// The service's log: one line per event on standard error, each written in
// one piece so that lines from several threads never mix.
#ifndef VELTORIX_SERVER_LOG_H
#define VELTORIX_SERVER_LOG_H

#include <string>
#include <string_view>

namespace veltorix_fhir {

// Writes "veltorix-fhir: " + `message` + "\n".
void log_line(std::string_view message);

// `text` with every byte outside printable ASCII as \xHH, so that what a
// client sent cannot forge or break a log line.
std::string printable(std::string_view text);

}  // namespace veltorix_fhir

#endif
