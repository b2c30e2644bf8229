// The front of the HTTP library: every byte a client sends goes through
// Framing (framing.h) before libmicrohttpd reads it. The library reads its
// connections with recv(); recv_front.cpp puts this front in its place for
// the connections registered here, and passes every other call through.
// A request that breaks the framing rules, or whose head and body take
// longer than the deadline, gets an OperationOutcome straight from here, its
// connection closed, and never reaches the library (the requests before it
// on the connection are answered first).
#ifndef VELTORIX_SERVER_FRONT_H
#define VELTORIX_SERVER_FRONT_H

#include <chrono>
#include <cstddef>

#include <sys/types.h>

namespace veltorix_fhir {

// Makes room for connections on descriptors below `descriptors`, and sets
// the deadline for a request's head and body. Called once, before serving.
void front_init(std::size_t descriptors, std::chrono::seconds deadline);

// Starts and ends the watch over a connection's descriptor.
void front_open(int fd);
void front_close(int fd);

// recv() as the HTTP library sees it.
ssize_t front_recv(int fd, void* buffer, std::size_t length, int flags);

}  // namespace veltorix_fhir

#endif
