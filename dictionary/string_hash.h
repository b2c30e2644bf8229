// The hash of the store's indexes: 32-bit FNV-1a over a NUL-terminated
// string's bytes, its NUL left out. Codes and table names are a few bytes
// long, where FNV-1a costs less than its setup would for any wider hash.
#ifndef VELTORIX_DICTIONARY_STRING_HASH_H
#define VELTORIX_DICTIONARY_STRING_HASH_H

#include <cstdint>
#include <cstring>

namespace veltorix {

inline std::uint32_t string_hash(const char* s)
{
    std::uint32_t h = 2166136261u;
    for (; *s != '\0'; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

// Whether two NUL-terminated strings have the same bytes; the first byte is
// compared inline, where most strings a search passes differ and where the
// empty qualifiers of most lookups end.
inline bool same_string(const char* a, const char* b)
{
    return a[0] == b[0] && (a[0] == '\0' || std::strcmp(a + 1, b + 1) == 0);
}

}  // namespace veltorix

#endif
