/*
 * Splits a connection's bytes into requests with a state machine that keeps its place between
 * calls, so a request may arrive in pieces of whatever size. feed() takes the bytes and gathers
 * lines through line_byte(); a finished line goes to head_line(), chunk_size_line() or
 * trailer_line() according to state_, while body and chunk data are skipped by count. The empty
 * line after the fields leads to end_of_head(), which picks the next state from what the fields
 * recorded. A broken rule goes through fail(), after which the object accepts nothing more.
 */
#include "server/framing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "server/ascii_case.h"

namespace veltorix_fhir {

namespace {

// Must not be given a NUL: strchr would match the terminator of its list and call it a token
// character. line_byte() refuses NUL before a line gets this far.
bool is_token_char(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Bounds of a Content-Length and of a chunk's size that still fit in 64 bits.
constexpr std::size_t kMaxLengthDigits = 18;
// Fifteen hexadecimal digits are 60 bits. Leading zeros count towards both limits, so a long run
// of them is refused even when the value is small.
constexpr std::size_t kMaxChunkSizeDigits = 15;

}  // namespace

// Returns false so that a check can end with "return fail(...)", which feed() sees as the end of
// the reading.
bool Framing::fail(int status, const char* code, std::string message)
{
    failed_ = true;
    problem_ = {status, code, std::move(message)};
    return false;
}

// One byte of a line of the head or of a chunked body: false when it may not
// be there, or when the line is past `bound` (answered with `status`).
bool Framing::line_byte(char c, std::size_t bound, int status, const char* what)
{
    // feed() handles LF itself, so a byte arriving here after a CR is an error, a second CR
    // included.
    if (cr_ && c != '\n')
        return fail(400, "invalid", std::string("a CR not followed by LF in ") + what);
    if (c == '\0')
        return fail(400, "invalid", std::string("a NUL in ") + what);
    if (c == '\r') {
        cr_ = true;
        return true;
    }
    // In the head this bound is not reached, since head_bytes_ counts the same bytes and more and
    // is checked first. It limits the lines of a chunked body.
    if (line_.size() >= bound)
        return fail(status, "too-long", std::string(what) + " is longer than 8 KB");
    line_ += c;
    return true;
}

bool Framing::head_line()
{
    if (!request_line_)
        return field_line();
    request_line_ = false;
    std::string_view line = line_;
    std::size_t first = line.find(' ');
    std::size_t last = line.rfind(' ');
    // With one space or none, first equals last and the version stays empty, which the test below
    // refuses. For "GET /x HTTP/1.1", first is 3, last is 6 and the target is the two bytes
    // between them.
    std::string_view version = first == last ? std::string_view() : line.substr(last + 1);
    if (first == 0 || first == std::string_view::npos || last == first + 1 ||
        line.substr(first + 1, last - first - 1).find(' ') != std::string_view::npos ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return fail(400, "invalid", "the request line is not METHOD TARGET HTTP/1.x");
    http11_ = version == "HTTP/1.1";
    std::string_view target = line.substr(first + 1, last - first - 1);
    std::size_t question = target.find('?');
    // Parameters are one more than their separators: 199 "&" make 200 parameters and pass, 200 "&"
    // are refused.
    if (question != std::string_view::npos &&
        static_cast<std::size_t>(std::count(target.begin() + static_cast<std::ptrdiff_t>(question),
                                            target.end(), '&')) >= kMaxQueryParameters)
        return fail(414, "too-long",
                    "more than " + std::to_string(kMaxQueryParameters) + " query parameters");
    return true;
}

bool Framing::field_line()
{
    if (line_.empty())
        return end_of_head();
    // The empty line has returned already, so it does not count as a field.
    if (++fields_ > kMaxHeaderFields)
        return fail(431, "too-long",
                    "more than " + std::to_string(kMaxHeaderFields) + " header fields");
    std::string_view line = line_;
    if (line[0] == ' ' || line[0] == '\t')
        return fail(400, "invalid", "a header field is folded over more than one line");
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return fail(400, "invalid", "a header line has no field name and colon");
    std::string_view name = line.substr(0, colon);
    for (char c : name)
        if (!is_token_char(static_cast<unsigned char>(c)))
            return fail(400, "invalid",
                        c == ' ' || c == '\t' ? "whitespace before a header field's colon"
                                              : "a header field's name is not a token");
    std::string_view value = trim_whitespace(line.substr(colon + 1));
    if (same_ignoring_case(name, "content-length")) {
        // A repeated Content-Length is refused even when both values agree.
        if (++lengths_ > 1)
            return fail(400, "invalid", "more than one Content-Length");
        if (value.empty() || value.size() > kMaxLengthDigits ||
            value.find_first_not_of("0123456789") != std::string_view::npos)
            return fail(400, "invalid", "the Content-Length is not a number");
        length_ = 0;
        for (char c : value)
            length_ = length_ * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (same_ignoring_case(name, "transfer-encoding")) {
        // Each coding of the list; chunked is the only one served, once.
        while (true) {
            std::size_t comma = value.find(',');
            std::string_view coding = trim_whitespace(value.substr(0, comma));
            if (!same_ignoring_case(coding, "chunked"))
                return fail(coding.empty() ? 400 : 501, coding.empty() ? "invalid" : "not-supported",
                            coding.empty() ? "an empty transfer coding"
                                           : "the only transfer coding served is chunked");
            // chunked_ outlasts the field, so a second Transfer-Encoding field is caught here as
            // well as "chunked, chunked" in one.
            if (chunked_)
                return fail(400, "invalid", "chunked is given more than once");
            chunked_ = true;
            if (comma == std::string_view::npos)
                break;
            // After a trailing comma the value is empty and the next turn refuses it with 400,
            // while "gzip, chunked" stops at its first coding with 501.
            value.remove_prefix(comma + 1);
        }
        transfer_encoding_ = true;
    } else if (same_ignoring_case(name, "host")) {
        ++hosts_;
    }
    return true;
}

bool Framing::end_of_head()
{
    // These checks wait for the end of the head because the fields may come in any order.
    if (transfer_encoding_ && lengths_ > 0)
        return fail(400, "invalid", "a Content-Length with a Transfer-Encoding");
    if (transfer_encoding_ && !http11_)
        return fail(400, "invalid", "a Transfer-Encoding on HTTP/1.0");
    if (http11_ ? hosts_ != 1 : hosts_ > 1)
        return fail(400, "invalid", hosts_ == 0 ? "no Host on HTTP/1.1" : "more than one Host");
    // With neither chunks nor a positive length the request ends here. kBody needs left_ above
    // zero, as feed() relies on it.
    state_ = chunked_ ? State::kChunkSize : length_ > 0 ? State::kBody : State::kIdle;
    left_ = length_;
    return true;
}

bool Framing::chunk_size_line()
{
    // HEX [; extensions]: a size in hexadecimal, the extensions ignored.
    std::string_view line = line_;
    std::size_t digits = 0;
    std::uint64_t size = 0;
    while (digits < line.size() && hex_digit(line[digits]) >= 0) {
        // "1a" gives 1 * 16 + 10 = 26. Too many digits may wrap the sum, but the digit count is
        // checked before it is used.
        size = size * 16 + static_cast<std::uint64_t>(hex_digit(line[digits]));
        ++digits;
    }
    std::string_view rest = trim_whitespace(line.substr(digits));
    if (digits == 0 || digits > kMaxChunkSizeDigits || (!rest.empty() && rest[0] != ';'))
        return fail(400, "invalid", "a chunk's size is not a hexadecimal number");
    // A size of zero is the last chunk: no data follows, so the trailer comes next.
    state_ = size == 0 ? State::kTrailer : State::kChunkData;
    left_ = size;
    return true;
}

bool Framing::trailer_line()
{
    // The empty line ends the whole request. Trailer fields before it are checked for shape alone
    // and change no framing.
    if (line_.empty()) {
        state_ = State::kIdle;
        return true;
    }
    std::string_view line = line_;
    std::size_t colon = line.find(':');
    if (line[0] == ' ' || line[0] == '\t' || colon == std::string_view::npos || colon == 0)
        return fail(400, "invalid", "a trailer line is not a field");
    for (char c : line.substr(0, colon))
        if (!is_token_char(static_cast<unsigned char>(c)))
            return fail(400, "invalid", "a trailer field's name is not a token");
    return true;
}

std::size_t Framing::feed(const char* data, std::size_t n)
{
    // A failure is final, as the place where a next request would begin is no longer known.
    if (failed_)
        return 0;
    std::size_t start = 0;   // where the request under way began in `data`
    for (std::size_t i = 0; i < n; ++i) {
        char c = data[i];
        bool ok = true;
        switch (state_) {
        case State::kIdle:
            // Empty lines before a request line are allowed.
            if (c == '\r' || c == '\n')
                continue;
            // If the request starting at byte 40 of this call breaks a rule, 40 is returned and
            // the bytes before it go on.
            start = i;
            state_ = State::kHead;
            ++requests_;
            line_.clear();
            cr_ = false;
            request_line_ = true;
            head_bytes_ = fields_ = 0;
            http11_ = transfer_encoding_ = chunked_ = false;
            hosts_ = lengths_ = 0;
            length_ = 0;
            // The first byte belongs to the request line, so it is counted and stored like the
            // rest.
            [[fallthrough]];
        case State::kHead:
            if (++head_bytes_ > kMaxHeaderBytes) {
                ok = request_line_ ? fail(414, "too-long", "the request line is longer than 8 KB")
                                   : fail(431, "too-long",
                                          "the request line and headers are longer than 8 KB");
            } else if (c == '\n') {
                cr_ = false;
                ok = head_line();
                // Cleared after the call, because head_line() and field_line() work on views into
                // line_.
                line_.clear();
            } else {
                ok = line_byte(c, kMaxHeaderBytes, request_line_ ? 414 : 431,
                               request_line_ ? "the request line" : "a header field");
            }
            break;
        case State::kBody:
        case State::kChunkData: {
            // Takes what is left or what this call holds, whichever is less. With 10 left and 4
            // here, take is 4, i moves by 3 and the loop's own step does the fourth.
            std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(n - i)));
            left_ -= take;
            i += take - 1;
            if (left_ == 0)
                state_ = state_ == State::kBody ? State::kIdle : State::kChunkDataEnd;
            cr_ = false;
            line_.clear();
            break;
        }
        case State::kChunkDataEnd:
        case State::kChunkSize:
        case State::kTrailer:
            if (c == '\n') {
                cr_ = false;
                // After chunk data the line must be empty: a stray byte before the LF has landed
                // in line_ and shows that the chunk's size was wrong.
                ok = state_ == State::kChunkDataEnd
                         ? (line_.empty() ? (state_ = State::kChunkSize, true)
                                          : fail(400, "invalid", "a chunk does not end with CRLF"))
                     : state_ == State::kChunkSize ? chunk_size_line()
                                                   : trailer_line();
                line_.clear();
            } else {
                ok = line_byte(c, kMaxHeaderBytes, 400, "a chunked body");
            }
            break;
        }
        if (!ok)
            return start;   // 0 when the request began before these bytes
    }
    // An unfinished request's bytes go on too; state_, line_ and the counters carry it into the
    // next call.
    return n;
}

}  // namespace veltorix_fhir
