// The framing of the requests on one connection, checked from its raw bytes
// before the HTTP library reads them, so that every peer on the way (a proxy,
// this service) sees the same requests: one Content-Length at most, never
// with Transfer-Encoding, chunked only on HTTP/1.1 and as the only coding,
// exactly one Host on HTTP/1.1, no folded field, no whitespace before a
// field's colon, no NUL and no CR but in a line's CRLF, and the bounds of
// request.h on the request line and the head. Nothing here knows the HTTP
// library, so that the tests and the fuzzer drive it directly.
#ifndef VELTORIX_SERVER_FRAMING_H
#define VELTORIX_SERVER_FRAMING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/request.h"

namespace veltorix_fhir {

// At most this many header fields in a request head (431 past it), and
// this many parameters in a query string (414 past it): what the HTTP
// library's memory for a connection holds, with room to spare.
constexpr std::size_t kMaxHeaderFields = 100;
constexpr std::size_t kMaxQueryParameters = 200;

class Framing {
public:
    // Reads the next `n` bytes of the connection. Returns how many of them
    // may go on to the HTTP library: all of them, or, once a request breaks
    // the rules, those before that request began (the requests before it are
    // answered first); failed() then says so and problem() why.
    std::size_t feed(const char* data, std::size_t n);

    bool failed() const { return failed_; }
    const Problem& problem() const { return problem_; }
    // Whether a request has begun and its head or body is not complete.
    bool in_request() const { return state_ != State::kIdle; }
    // How many requests have begun, for the deadline of each.
    std::uint64_t requests() const { return requests_; }

private:
    enum class State { kIdle, kHead, kBody, kChunkSize, kChunkData, kChunkDataEnd, kTrailer };

    bool fail(int status, const char* code, std::string message);
    bool head_line();       // a complete line of the head, in line_
    bool field_line();
    bool end_of_head();
    bool chunk_size_line();
    bool trailer_line();
    bool line_byte(char c, std::size_t bound, int status, const char* what);

    State state_ = State::kIdle;
    bool failed_ = false;
    Problem problem_{0, {}, {}};
    std::string line_;      // the line being read, without its CRLF
    bool cr_ = false;       // the last byte was a CR
    bool request_line_ = true;
    std::size_t head_bytes_ = 0;
    std::size_t fields_ = 0;
    bool http11_ = false;
    int hosts_ = 0;
    int lengths_ = 0;
    std::uint64_t length_ = 0;
    bool transfer_encoding_ = false;
    bool chunked_ = false;
    std::uint64_t left_ = 0;   // bytes of the body or the chunk still to come
    std::uint64_t requests_ = 0;
};

}  // namespace veltorix_fhir

#endif
