// Fuzzing the five entry points with a loaded dictionary.
//
// The input is read as lines of TAB-separated fields, like the dictionary
// text itself, so that the built-in text and the dictionary fixtures make a
// seed corpus in which every line is a meaningful call:
//
//     table, code, first qualifier, second qualifier, number, text
//
// Each line makes five calls: the label of (table, code, qualifiers); the
// record of the table at position `number`; the information on the table;
// the version; the conversion of `text` with length `number`. The number is
// the decimal digits of its field, wrapping at 32 bits, so that positions and
// lengths with high bits set come up; its upper 16 bits also pad the table
// name with as many spaces, so that names reach the trimming limit. A field
// that is exactly "~" is a null pointer; a number field that begins with "~"
// makes one output pointer of each call null as well.
//
// Every answer is checked against the store, every output buffer is exactly
// as large as the library promises it needs, every input is exactly as long
// as its string, and a refused call must have written nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/iso8859.h"
#include "dictionary/library.h"
#include "dictionary/names.h"
#include "fuzz/fuzz_platform.h"
#include "fuzz/fuzz_queries.h"

using namespace veltorix;
using namespace veltorix::fuzz;

namespace {

constexpr std::size_t kLinesPerInput = 64;
constexpr std::uint16_t kUntouched = 0xBEEF;

struct Line {
    std::string field[6];
    bool null[6] = {};
    std::uint32_t number = 0;
    int null_output = -1;   // which output pointer is null, or none
};

Line parse(const std::string& text)
{
    Line l;
    std::size_t f = 0;
    for (char c : text) {
        if (c == '\t' && f < 5)
            ++f;
        else if (c != '\r')
            l.field[f] += c;
    }
    // Names are C strings: the library sees them up to their first NUL. The
    // text to convert is counted, NULs and all.
    for (std::size_t i = 0; i < 4; ++i)
        l.field[i].resize(std::strlen(l.field[i].c_str()));
    for (std::size_t i = 0; i < 6; ++i)
        l.null[i] = l.field[i] == "~";
    for (char c : l.field[4])
        if (c >= '0' && c <= '9')
            l.number = l.number * 10 + static_cast<std::uint32_t>(c - '0');
    if (!l.field[4].empty() && l.field[4][0] == '~')
        l.null_output = static_cast<int>(l.number % 6);
    l.field[0] += std::string(l.number >> 16, ' ');
    return l;
}

// An input string: a heap copy exactly as long, or null.
struct Input {
    Input(const std::string& s, bool null) : text(s), copy(null ? nullptr : copy_of(s)) {}
    char* get() { return copy.get(); }
    // After a call: unchanged, or trimmed as the call frame trims.
    bool is(const std::string& expected) const
    {
        return copy == nullptr || expected == copy.get();
    }
    std::string text;
    std::unique_ptr<char[]> copy;
};

template <class T>
T* unless(T* p, bool null)
{
    return null ? nullptr : p;
}

void label(Library& library, const Line& l, const Lookup& found)
{
    Input table(l.field[0], l.null[0]), code(l.field[1], l.null[1]),
        q1(l.field[2], l.null[2]), q2(l.field[3], l.null[3]);
    const DirectoryEntry* entry = found.entry;
    Buffer out(entry ? entry->largest_size : 1);
    std::uint16_t status = kUntouched, length = kUntouched;
    Result r = library.lecture_libelle(unless(&status, l.null_output == 0), table.get(),
                                       code.get(), q1.get(), q2.get(),
                                       unless(&length, l.null_output == 1),
                                       unless(out.get(), l.null_output == 2));
    bool refused = !table.get() || !code.get() || !q1.get() || !q2.get() ||
                   (l.null_output >= 0 && l.null_output <= 2);
    if (refused) {
        FUZZ_CHECK(r == kBadArgument && status == kUntouched && length == kUntouched &&
                   out.untouched());
        FUZZ_CHECK(table.is(l.field[0]) && code.is(l.field[1]) && q1.is(l.field[2]) &&
                   q2.is(l.field[3]));
        return;
    }
    FUZZ_CHECK(table.is(found.key) && code.is(trimmed(l.field[1])) &&
               q1.is(trimmed(l.field[2])) && q2.is(trimmed(l.field[3])));
    FUZZ_CHECK(status == library.load_status());
    FUZZ_CHECK(out.holds_string() && length == std::strlen(out.get()));
    if (entry == nullptr)
        FUZZ_CHECK(r == kTableNotFound);
    else
        FUZZ_CHECK(r == kOk || (r == kNoRecord && length == 0));
}

void record(Library& library, const Line& l, const Lookup& found)
{
    Input table(l.field[0], l.null[0]);
    const DirectoryEntry* entry = found.entry;
    const std::size_t size = entry ? entry->largest_size : 1;
    Buffer code(size), q1(size), q2(size), out(size);
    std::uint16_t status = kUntouched, length = kUntouched;
    Result r = library.lecture_enregistrement(
        unless(&status, l.null_output == 0), table.get(), l.number,
        unless(code.get(), l.null_output == 1), unless(q1.get(), l.null_output == 2),
        unless(q2.get(), l.null_output == 3), unless(&length, l.null_output == 4),
        unless(out.get(), l.null_output == 5));
    if (!table.get() || l.null_output >= 0) {
        FUZZ_CHECK(r == kBadArgument && status == kUntouched && length == kUntouched);
        FUZZ_CHECK(code.untouched() && q1.untouched() && q2.untouched() && out.untouched());
        FUZZ_CHECK(table.is(l.field[0]));
        return;
    }
    FUZZ_CHECK(table.is(found.key));
    FUZZ_CHECK(status == library.load_status());
    FUZZ_CHECK(code.holds_string() && q1.holds_string() && q2.holds_string() &&
               out.holds_string());
    const Record* rec = entry ? Store::record_at(*entry, static_cast<std::uint16_t>(l.number))
                              : nullptr;
    if (rec == nullptr) {
        FUZZ_CHECK(r == (entry ? kNoRecord : kTableNotFound));
        FUZZ_CHECK(code.get()[0] == '\0' && out.get()[0] == '\0' && length == 0);
        return;
    }
    FUZZ_CHECK(r == kOk);
    FUZZ_CHECK(std::strcmp(code.get(), rec->code) == 0 && std::strcmp(out.get(), rec->label) == 0);
    FUZZ_CHECK(length == std::strlen(rec->label));
}

void information(Library& library, const Line& l, const Lookup& found)
{
    Input table(l.field[0], l.null[0]);
    const DirectoryEntry* entry = found.entry;
    Buffer description(found.table_description);
    Buffer field(found.field_description);
    std::uint16_t status = kUntouched, count = kUntouched, largest = kUntouched;
    Result r = library.infos_sur_table(
        unless(&status, l.null_output == 0), table.get(),
        unless(description.get(), l.null_output == 1), unless(field.get(), l.null_output == 2),
        unless(&count, l.null_output == 3), unless(&largest, l.null_output == 4));
    if (!table.get() || (l.null_output >= 0 && l.null_output <= 4)) {
        FUZZ_CHECK(r == kBadArgument && status == kUntouched && count == kUntouched &&
                   largest == kUntouched && description.untouched() && field.untouched());
        FUZZ_CHECK(table.is(l.field[0]));
        return;
    }
    FUZZ_CHECK(table.is(found.key));
    FUZZ_CHECK(status == library.load_status());
    FUZZ_CHECK(description.holds_string() && field.holds_string());
    if (entry == nullptr) {
        FUZZ_CHECK(r == kTableNotFound && count == 0 && largest == 0);
        FUZZ_CHECK(description.get()[0] == '\0' && field.get()[0] == '\0');
    } else if (r == kOk) {
        FUZZ_CHECK(count == entry->count && largest == entry->largest_size);
    } else {
        FUZZ_CHECK((r == kNoRecord || r == kTableNotFound) && count == 0 && largest == 0);
    }
}

void version(Library& library, const Line& l)
{
    const Store& store = library.store();
    static const DirectoryEntry* const info = store.find_table(kInformationTable);   // one store
    Buffer v(info ? info->largest_size : 1), c(info ? info->largest_size : 1);
    std::uint16_t status = kUntouched, count = kUntouched;
    Result r = library.version_tables(unless(&status, l.null_output == 0),
                                      unless(v.get(), l.null_output == 1),
                                      unless(c.get(), l.null_output == 2),
                                      unless(&count, l.null_output == 3));
    if (l.null_output >= 0 && l.null_output <= 3) {
        FUZZ_CHECK(r == kBadArgument && status == kUntouched && count == kUntouched &&
                   v.untouched() && c.untouched());
        return;
    }
    FUZZ_CHECK(r == kOk && status == library.load_status() && count == store.directory_count());
    FUZZ_CHECK(info ? v.holds_string() && c.holds_string() : v.untouched() && c.untouched());
}

void conversion(const Line& l, bool in_place)
{
    const std::string& text = l.field[5];
    std::uint32_t length = l.number;
    std::size_t n = length & 0xFFFFu;
    if (n != 0 && n < 32768 && n > text.size()) {
        // The caller owns as many bytes as it says: say no more than there are.
        length = (length & 0xFFFF0000u) | static_cast<std::uint32_t>(text.size());
        n = text.size();
    }
    const bool accepted = n != 0 && n < 32768;
    // The source exactly as long as the text (or, in place, as the output).
    std::size_t source_size = in_place && accepted ? n + 1 : text.size();
    std::unique_ptr<char[]> source(l.null[5] ? nullptr : new char[source_size ? source_size : 1]);
    if (source)
        std::memcpy(source.get(), text.data(), std::min(text.size(), source_size));
    Buffer destination(accepted ? n + 1 : 1);
    char* out = in_place && source ? source.get() : unless(destination.get(), l.null_output == 0);
    Result r = iso8859_to_editable(source.get(), length, out);
    if (n == 0) {
        FUZZ_CHECK(r == kNoRecord && destination.untouched());
        return;
    }
    if (!source || !accepted || out == nullptr) {
        FUZZ_CHECK(r == kBadArgument && destination.untouched());
        if (source)
            FUZZ_CHECK(std::memcmp(source.get(), text.data(), text.size()) == 0);
        return;
    }
    FUZZ_CHECK(r == kOk);
    for (std::size_t i = 0; i < n; ++i)
        FUZZ_CHECK(static_cast<unsigned char>(out[i]) ==
                   kEditableBytes[static_cast<unsigned char>(text[i])]);
    FUZZ_CHECK(out[n] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The library's own built-in text; no dictionary file is ever found.
    static BufferPlatform platform;
    static Library library(&platform);
    static const bool loaded = library.ensure_loaded() == kOk;
    FUZZ_CHECK(loaded);

    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (std::size_t n = 0; n < kLinesPerInput && start <= text.size(); ++n) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Line l = parse(text.substr(start, end - start));
        const Lookup found(library.store(), l.field[0]);
        label(library, l, found);
        record(library, l, found);
        information(library, l, found);
        version(library, l);
        conversion(l, n % 2 == 1);
        start = end + 1;
    }
    return 0;
}
