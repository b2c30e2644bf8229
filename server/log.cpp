#include "server/log.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "server/log_format.h"

namespace veltorix_fhir {

namespace {

void write_line(const std::string& line)
{
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void log_line(std::string_view message) { write_line(format_event(message)); }

void log_request(const RequestRecord& request) { write_line(format_request(request)); }

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
    }
    return out;
}

}  // namespace veltorix_fhir
