// The hash of the store's indexes: 32-bit FNV-1a over a NUL-terminated
// string's bytes, its NUL left out. Codes and table names are a few bytes
// long, where FNV-1a costs less than its setup would for any wider hash.
// A key of several strings continues the hash of the ones before (`h`).
#ifndef VELTORIX_DICTIONARY_STRING_HASH_H
#define VELTORIX_DICTIONARY_STRING_HASH_H

#include <cstdint>

namespace veltorix {

inline std::uint32_t string_hash(const char* s, std::uint32_t h = 2166136261u)
{
    for (; *s != '\0'; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

// Whether two NUL-terminated strings have the same bytes. Inline, byte by
// byte: the strings compared are codes, qualifiers and table names, mostly
// a few bytes long, where a call to strcmp costs more than the comparison.
inline bool same_string(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace veltorix

#endif
