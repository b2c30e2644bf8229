// ASCII letters case aside, as HTTP compares its names (header fields,
// media types, codings): other bytes stay as they are.
#ifndef VELTORIX_SERVER_ASCII_CASE_H
#define VELTORIX_SERVER_ASCII_CASE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace veltorix_fhir {

inline char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

inline bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return false;
    return true;
}

}  // namespace veltorix_fhir

#endif
