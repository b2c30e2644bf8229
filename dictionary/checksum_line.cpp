/*
 * Formats the line that seals a dictionary text, hashing the covered bytes into its label.
 */
#include "dictionary/checksum_line.h"

#include <cstdio>
#include <cstring>

#include "dictionary/sha1.h"

namespace veltorix {

static_assert(kChecksumLabelSize - kChecksumDigestStart == Sha1::kHexSize);

std::size_t write_checksum_line(const void* covered, std::size_t size, const char* line_end,
                                char (&line)[kChecksumLineSize])
{
    char hex[Sha1::kHexSize];
    sha1_hex(covered, size, hex);
    // The precision bounds the read, as hex has no NUL; a line end other than LF is written as CR
    // LF.
    const int n = std::snprintf(line, sizeof line, "%s\t%s\t\t\t%u\t%s%.40s%s", kInformationTable,
                                kChecksumCode, kChecksumLabelSize, kChecksumPrefix, hex,
                                std::strcmp(line_end, "\n") == 0 ? "\n" : "\r\n");
    return static_cast<std::size_t>(n);
}

}  // namespace veltorix
