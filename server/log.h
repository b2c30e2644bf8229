// The service's log: one line per event on standard error. Once the writer
// is started, a line is put in a bounded queue that one thread writes out,
// so that a log reader that stops reading never holds a request or the stop;
// when the queue is full, lines are dropped and counted, and "N log lines
// dropped" is written when the writer can. Before it is started (or after it
// is stopped), each line is written at once, in one piece.
#ifndef VELTORIX_SERVER_LOG_H
#define VELTORIX_SERVER_LOG_H

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltorix_fhir {

// Lines the queue holds; past them, lines are dropped.
constexpr std::size_t kLogQueueLines = 4096;

// Writes "veltorix-fhir: " + `message` + "\n", or its JSON form (log_format.h).
void log_line(std::string_view message);

struct RequestRecord;
// Writes the line of one request that has ended.
void log_request(const RequestRecord& request);

// Starts the writer thread.
void log_start();

// Waits until the lines queued are written, for at most `wait`; from then
// on each line is written at once. The writer, if the reader still does not
// read, is left blocked: the process ends without it.
void log_stop(std::chrono::milliseconds wait);

// `text` with every byte outside printable ASCII as \xHH, so that what a
// client sent cannot forge or break a log line.
std::string printable(std::string_view text);

}  // namespace veltorix_fhir

#endif
