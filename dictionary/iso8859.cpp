/*
 * Copies text through a 256-entry table built at compile time, changing three byte values and
 * leaving the rest as they are.
 */
#include "dictionary/iso8859.h"

#include <cstddef>
#include <cstdint>

namespace veltorix {

namespace {

constexpr std::uint16_t kLengthLimit = 32768;

struct EditableTable {
    unsigned char bytes[256];
    constexpr EditableTable() : bytes()
    {
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<unsigned char>(i);
        // Each source byte is looked up once, so the changes do not chain: 0xD9 gives 0xDA, not
        // 0xDC.
        bytes[0xD9] = 0xDA;
        bytes[0xDA] = 0xDB;
        bytes[0xDB] = 0xDC;
    }
};

constexpr EditableTable kTable;

}  // namespace

const unsigned char (&kEditableBytes)[256] = kTable.bytes;

Result iso8859_to_editable(const char* source, std::uint32_t length, char* destination)
{
    // A length of 65,536 becomes 0 and returns kNoRecord before the pointers are examined; 65,541
    // converts 5 bytes.
    auto n = static_cast<std::uint16_t>(length);
    if (n == 0)
        return kNoRecord;
    if (source == nullptr || n >= kLengthLimit || destination == nullptr)
        return kBadArgument;
    // One byte at a time, in order: buffers that overlap either way give
    // the in-order result.
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = reinterpret_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = kTable.bytes[in[i]];
    // The destination therefore needs room for n + 1 bytes.
    out[n] = '\0';
    return kOk;
}

}  // namespace veltorix
