// The call frame that the four dictionary queries share: the null check,
// trailing-space trimming, the status and the clearing of the outputs, and
// the position's argument slot.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace veltorix::test {
namespace {

// Runs each dictionary query on a small two-record table and compares the caller's buffers before
// and after the call. Together the tests pin an order of work: reject null pointers, trim the
// inputs, load, write the status, then clear or fill the outputs. Args holds one set of arguments
// with recognisable fill values, and call() passes it to a query with at most one pointer nulled.
// Tests that need another position or a special buffer call the library directly. The fakes count
// allocations and file opens, which shows whether a call got as far as loading.
constexpr std::uint16_t kUntouched = 0xBEEF;

// Table T1 has two records: position 1 is code "a" with no qualifier, position 2 is code "b" with
// qualifier "q". The tests below rely on both the order and the count, so position 3 is the first
// one past the end.
std::string dictionary()
{
    return small_dictionary("T1", line("T1", "a", "Alpha") + line("T1", "b", "Beta", "q"));
}

// The enumerators' order matters: their values index kPointerCount.
enum class Query { Version, Infos, Libelle, Enregistrement };

// The result becomes part of generated test names, so it must stay unique for each query and hold
// only letters, digits or underscores.
const char* name_of(Query q)
{
    switch (q) {
    case Query::Version: return "VersionTables";
    case Query::Infos: return "InfosSurTable";
    case Query::Libelle: return "LectureLibelle";
    case Query::Enregistrement: return "LectureEnregistrement";
    }
    return "?";
}

// Every argument of every query, filled with values a call must not touch
// unless it gets past its argument check. The inputs carry trailing spaces.
struct Args {
    std::uint16_t status = kUntouched, number1 = kUntouched, number2 = kUntouched;
    char table[16] = "T1  ";
    char code[16] = "a ";
    char qualifier1[16] = " ";
    char qualifier2[16] = "  ";
    char out1[64] = "out1", out2[64] = "out2", out3[64] = "out3", out4[64] = "out4";

    // Compares whole arrays, so a stray write after a string's NUL is caught too. The initialisers
    // zero the rest of each array, which makes two fresh Args equal byte for byte.
    bool operator==(const Args& o) const
    {
        return status == o.status && number1 == o.number1 && number2 == o.number2 &&
               same(table, o.table) && same(code, o.code) && same(qualifier1, o.qualifier1) &&
               same(qualifier2, o.qualifier2) && same(out1, o.out1) && same(out2, o.out2) &&
               same(out3, o.out3) && same(out4, o.out4);
    }
    // Taking the arrays by reference keeps their size N; as plain pointers they would lose it.
    template <std::size_t N>
    static bool same(const char (&a)[N], const char (&b)[N])
    {
        return std::memcmp(a, b, N) == 0;
    }
};

// Number of pointer arguments of each query, in the order of Query. LectureEnregistrement counts 7
// because its position is passed by value and cannot be null.
constexpr int kPointerCount[] = {4, 6, 7, 7};

// Calls `q` with its pointer argument number `null_at` (0 for the first) null;
// -1 for none.
Result call(Library& library, Query q, Args& a, int null_at)
{
    // The explicit return type lets one lambda serve both the char and the integer pointers:
    // nullptr is converted to the type of the pointer it replaces.
    auto p = [null_at](int i, auto* pointer) -> decltype(pointer) {
        return i == null_at ? nullptr : pointer;
    };
    switch (q) {
    case Query::Version:
        return library.version_tables(p(0, &a.status), p(1, a.out1), p(2, a.out2),
                                      p(3, &a.number1));
    case Query::Infos:
        return library.infos_sur_table(p(0, &a.status), p(1, a.table), p(2, a.out1),
                                       p(3, a.out2), p(4, &a.number1), p(5, &a.number2));
    case Query::Libelle:
        return library.lecture_libelle(p(0, &a.status), p(1, a.table), p(2, a.code),
                                       p(3, a.qualifier1), p(4, a.qualifier2),
                                       p(5, &a.number1), p(6, a.out1));
    // The position is fixed at 1 and takes no index, so index 2 is out1 although it is the fourth
    // parameter.
    case Query::Enregistrement:
        return library.lecture_enregistrement(p(0, &a.status), p(1, a.table), 1, p(2, a.out1),
                                              p(3, a.out2), p(4, a.out3), p(5, &a.number1),
                                              p(6, a.out4));
    }
    // Reached only if `q` is none of the enumerators; the value differs from the results the tests
    // expect.
    return 0xFFFF;
}

// ---------------------------------------------------------------------------
// Null arguments

struct NullCase {
    Query query;
    // Zero-based index among the pointers, as call() takes it; the printed and generated names add
    // 1.
    int null_at;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NullCase.
void PrintTo(const NullCase& c, std::ostream* os)
{
    *os << name_of(c.query) << " argument " << c.null_at + 1;
}

// Gives 4 + 6 + 7 + 7 = 24 cases, one for each pointer of each query.
std::vector<NullCase> null_cases()
{
    std::vector<NullCase> cases;
    for (Query q : {Query::Version, Query::Infos, Query::Libelle, Query::Enregistrement})
        for (int i = 0; i < kPointerCount[static_cast<int>(q)]; ++i)
            cases.push_back({q, i});
    return cases;
}

class NullArgument : public testing::TestWithParam<NullCase> {};

// The fakes' counters are read before the second call, since that call loads and raises them. The
// same Args serve both calls: the first must leave them as built, trailing spaces included.
TEST_P(NullArgument, WritesTrimsAndLoadsNothingAndTheNextCallLoads)
{
    const NullCase& c = GetParam();
    LibraryOnText t(dictionary());
    Args args;
    EXPECT_EQ(call(t.library, c.query, args, c.null_at), kBadArgument);
    // Also proves that nothing was trimmed: "T1  " cut to "T1" would differ here.
    EXPECT_EQ(args, Args());
    EXPECT_EQ(t.allocator.allocations, 0u);
    EXPECT_EQ(t.platform.opens, 0u);
    EXPECT_TRUE(t.platform.searched_patterns.empty());
    EXPECT_EQ(t.library.store().directory_count(), 0);

    // The next call, with every argument, loads and answers.
    EXPECT_EQ(call(t.library, c.query, args, -1), kOk);
    // The call succeeds although no file could be opened, because the answer comes from the text
    // given to the library. The status reports the load, the result reports the query.
    EXPECT_EQ(args.status, kFileNotOpened);
    EXPECT_GT(t.allocator.allocations, 0u);
    EXPECT_GE(t.platform.opens, 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryPointer, NullArgument, testing::ValuesIn(null_cases()),
                         [](const auto& p) {
                             return std::string(name_of(p.param.query)) + "_" +
                                    std::to_string(p.param.null_at + 1);
                         });

// ---------------------------------------------------------------------------
// Trimming

struct Trim {
    const char* what;
    std::string before;
    // One byte longer than `before`. "abc" and three spaces are 7 bytes with the NUL, and become
    // "abc" and four NULs: each trailing space is overwritten, not just the first.
    std::string after;   // the buffer's bytes after the call, the input's NUL included
};

void PrintTo(const Trim& t, std::ostream* os) { *os << t.what; }

// The expected values need the `s` suffix: built from a plain literal, a std::string would stop at
// the first embedded NUL.
std::vector<Trim> trim_cases()
{
    using namespace std::string_literals;
    // Sets up the length limit: with two spaces the string is 32,768 characters and is trimmed,
    // with three it is 32,769 and stays as it was.
    std::string long_text(32766, 'y');
    return {
        {"TrailingSpaces", "abc   ", "abc\0\0\0\0"s},
        {"SpaceBeforeTabStays", "abc\t ", "abc\t\0\0"s},
        {"TabEndsIt", "abc \t", "abc \t\0"s},
        {"NoBreakSpaceIsNoSpace", "abc \xA0", "abc \xA0\0"s},
        {"InnerAndLeadingStay", " a  b ", " a  b\0\0"s},
        {"OnlySpaces", "   ", "\0\0\0\0"s},
        {"Empty", "", "\0"s},
        {"NoTrailingSpace", "abc", "abc\0"s},
        {"Exactly32768", long_text + "  ", long_text + "\0\0\0"s},
        {"Over32768", long_text + "   ", long_text + "   \0"s},
    };
}

// Where a query takes a string to trim.
enum class Slot { LibelleTable, LibelleCode, LibelleQualifier1, LibelleQualifier2, InfosTable,
                  EnregistrementTable };

const char* name_of(Slot s)
{
    switch (s) {
    case Slot::LibelleTable: return "LectureLibelleTable";
    case Slot::LibelleCode: return "LectureLibelleCode";
    case Slot::LibelleQualifier1: return "LectureLibelleQualifier1";
    case Slot::LibelleQualifier2: return "LectureLibelleQualifier2";
    case Slot::InfosTable: return "InfosSurTableTable";
    case Slot::EnregistrementTable: return "LectureEnregistrementTable";
    }
    return "?";
}

class Trimming : public testing::TestWithParam<std::tuple<Slot, Trim>> {};

// The query's result is ignored, because many of these inputs name no table or record. Only the
// bytes of the buffer and the status matter.
TEST_P(Trimming, OverwritesTrailingSpacesOnlyInTheCallersBuffer)
{
    auto [slot, c] = GetParam();
    LibraryOnText t(dictionary());
    // The input, its NUL, and a guard byte that nothing may touch.
    std::vector<char> input(c.before.begin(), c.before.end());
    // The copy from the string's iterators leaves out its terminator, so the NUL is added by hand.
    input.push_back('\0');
    input.push_back('G');
    // The other inputs are already trimmed, so the slot under test is the only one with spaces to
    // lose.
    char table[] = "T1", code[] = "a", q1[] = "", q2[] = "";
    char out[4][600] = {};
    std::uint16_t status = kUntouched, n1 = kUntouched, n2 = kUntouched;
    // Taken after the last push_back, which could have moved the vector's storage.
    char* in = input.data();
    switch (slot) {
    case Slot::LibelleTable:
        t.library.lecture_libelle(&status, in, code, q1, q2, &n1, out[0]);
        break;
    case Slot::LibelleCode:
        t.library.lecture_libelle(&status, table, in, q1, q2, &n1, out[0]);
        break;
    case Slot::LibelleQualifier1:
        t.library.lecture_libelle(&status, table, code, in, q2, &n1, out[0]);
        break;
    case Slot::LibelleQualifier2:
        t.library.lecture_libelle(&status, table, code, q1, in, &n1, out[0]);
        break;
    case Slot::InfosTable:
        t.library.infos_sur_table(&status, in, out[0], out[1], &n1, &n2);
        break;
    case Slot::EnregistrementTable:
        t.library.lecture_enregistrement(&status, in, 1, out[0], out[1], out[2], &n1, out[3]);
        break;
    }
    // The library is new, so this status shows that the call passed its argument check and went
    // through a load.
    EXPECT_EQ(status, kFileNotOpened);
    std::string expected = c.after + 'G';
    // Guards the case table as well: a row whose `after` has the wrong length stops here.
    ASSERT_EQ(input.size(), expected.size());
    EXPECT_EQ(std::string(input.begin(), input.end()), expected);
}

// Crosses 6 slots with 10 inputs, 60 tests in all, with names such as
// LectureLibelleTable_TrailingSpaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, Trimming,
    testing::Combine(testing::Values(Slot::LibelleTable, Slot::LibelleCode,
                                     Slot::LibelleQualifier1, Slot::LibelleQualifier2,
                                     Slot::InfosTable, Slot::EnregistrementTable),
                     testing::ValuesIn(trim_cases())),
    [](const auto& p) {
        return std::string(name_of(std::get<0>(p.param))) + "_" + std::get<1>(p.param).what;
    });

TEST(TrimmedInputs, AnswerAndStayTrimmedWhateverTheResult)
{
    LibraryOnText t(dictionary());
    char table[] = "T1   ", code[] = "b ", q1[] = "q  ", q2[] = " ";
    char label[64] = "junk";
    std::uint16_t status = kUntouched, length = kUntouched;
    // Finds "Beta" only if both the code "b " and the qualifier "q  " are trimmed before the
    // lookup.
    EXPECT_EQ(t.library.lecture_libelle(&status, table, code, q1, q2, &length, label), kOk);
    EXPECT_STREQ(label, "Beta");
    EXPECT_STREQ(table, "T1");
    EXPECT_STREQ(code, "b");
    EXPECT_STREQ(q1, "q");
    EXPECT_STREQ(q2, "");

    // A leading space is kept, so the code matches nothing: 255.
    char code2[] = " a  ";
    EXPECT_EQ(t.library.lecture_libelle(&status, table, code2, q1, q2, &length, label),
              kNoRecord);
    EXPECT_STREQ(code2, " a");

    // 12 from each query that takes a table name.
    char t1[] = "T9  ", t2[] = "T9 ", t3[] = "T9   ", e[] = "";
    char out[4][64];
    std::uint16_t n;
    // Each query gets its own copy of the name, because a buffer trimmed by an earlier call would
    // prove nothing. The empty buffer `e` can stand for three arguments, as there is nothing in it
    // to trim.
    EXPECT_EQ(t.library.lecture_libelle(&status, t1, e, e, e, &length, label), kTableNotFound);
    EXPECT_EQ(t.library.infos_sur_table(&status, t2, out[0], out[1], &n, &n), kTableNotFound);
    EXPECT_EQ(t.library.lecture_enregistrement(&status, t3, 1, out[0], out[1], out[2], &n,
                                               out[3]),
              kTableNotFound);
    EXPECT_STREQ(t1, "T9");
    EXPECT_STREQ(t2, "T9");
    EXPECT_STREQ(t3, "T9");

    // 255 from a position beyond the table.
    char t4[] = "T1 ";
    // T1 has two records and positions start at 1, so 3 is the first position past the end.
    EXPECT_EQ(t.library.lecture_enregistrement(&status, t4, 3, out[0], out[1], out[2], &n,
                                               out[3]),
              kNoRecord);
    EXPECT_STREQ(t4, "T1");
}

// Shows that trimming comes before the load, while the status and the outputs are written only
// after a load that succeeds.
TEST(TrimmedInputs, StayTrimmedWhenTheLoadRunsOutOfMemory)
{
    LibraryOnText t(dictionary());
    // Makes the very first allocation fail, so the load cannot finish.
    t.allocator.fail_at = 1;
    char table[] = "T1 ", code[] = "a  ", q1[] = " ", q2[] = "", label[16] = "keep";
    std::uint16_t status = kUntouched, length = kUntouched;
    EXPECT_EQ(t.library.lecture_libelle(&status, table, code, q1, q2, &length, label),
              kOutOfMemory);
    EXPECT_STREQ(table, "T1");
    EXPECT_STREQ(code, "a");
    EXPECT_STREQ(q1, "");
    EXPECT_EQ(status, kUntouched);
    EXPECT_EQ(length, kUntouched);
    EXPECT_STREQ(label, "keep");
}

// ---------------------------------------------------------------------------
// Status and clearing

// The status written is the load's: 2 with no dictionary file, 0 with one.
class StatusAndClearing : public testing::TestWithParam<bool> {
protected:
    // The parameter decides whether the same text is also installed as a file, so the answers
    // agree in both runs and only the status differs.
    LibraryOnText t{dictionary(), GetParam()};
    Result load_status() const { return GetParam() ? kOk : kFileNotOpened; }
};

// Both tables go through one library: the first call loads, and the second must still write the
// status of that load.
TEST_P(StatusAndClearing, LectureLibelleOn12And255)
{
    for (const char* table : {"T9", "T1"}) {
        // New for each table, so that the fill values are back and the clearing shows again.
        Args a;
        std::strcpy(a.table, table);
        std::strcpy(a.code, "zz");
        Result r = call(t.library, Query::Libelle, a, -1);
        EXPECT_EQ(r, std::strcmp(table, "T9") == 0 ? kTableNotFound : kNoRecord);
        EXPECT_EQ(a.status, load_status());
        EXPECT_EQ(a.number1, 0);
        EXPECT_STREQ(a.out1, "");
    }
}

TEST_P(StatusAndClearing, InfosSurTableOn12)
{
    Args a;
    std::strcpy(a.table, "T9");
    EXPECT_EQ(call(t.library, Query::Infos, a, -1), kTableNotFound);
    EXPECT_EQ(a.status, load_status());
    EXPECT_EQ(a.number1, 0);
    EXPECT_EQ(a.number2, 0);
    EXPECT_STREQ(a.out1, "");
    EXPECT_STREQ(a.out2, "");
}

TEST_P(StatusAndClearing, LectureEnregistrementOn12And255)
{
    struct Case {
        const char* table;
        std::uint32_t position;
        Result result;
    };
    // 0x10000 is refused like position 0, since its low 16 bits are 0.
    for (const Case& c : {Case{"T9", 1, kTableNotFound}, Case{"T1", 0, kNoRecord},
                          Case{"T1", 3, kNoRecord}, Case{"T1", 0x10000, kNoRecord}}) {
        Args a;
        std::strcpy(a.table, c.table);
        // Called directly because call() fixes the position at 1.
        EXPECT_EQ(t.library.lecture_enregistrement(&a.status, a.table, c.position, a.out1,
                                                   a.out2, a.out3, &a.number1, a.out4),
                  c.result)
            << c.table << " " << c.position;
        EXPECT_EQ(a.status, load_status());
        EXPECT_EQ(a.number1, 0);
        for (const char* out : {a.out1, a.out2, a.out3, a.out4})
            EXPECT_STREQ(out, "") << c.table << " " << c.position;
    }
}

TEST_P(StatusAndClearing, VersionTables)
{
    Args a;
    EXPECT_EQ(call(t.library, Query::Version, a, -1), kOk);
    EXPECT_EQ(a.status, load_status());
    EXPECT_STREQ(a.out1, "Version : test");
    // Only the prefix is compared, as the digest after it depends on the dictionary's text.
    EXPECT_EQ(std::string(a.out2).substr(0, 8), "SHA-1 : ");
    EXPECT_EQ(a.number1, 4);
}

INSTANTIATE_TEST_SUITE_P(File, StatusAndClearing, testing::Values(false, true),
                         [](const auto& p) {
                             return std::string(p.param ? "WithFile" : "WithoutFile");
                         });

TEST(Clearing, VersionTablesClearsNothingWithoutItsTable)
{
    // NOM_TABLE does not list G999: the labels stay as the caller left them,
    // and the table count is written.
    LibraryOnText t(line("NOM_TABLE", "T1", "t") + line("T1", "a", "A") +
                    line("G999", "Version", "v") + line("G999", "Checksum", "c"));
    Args a;
    EXPECT_EQ(call(t.library, Query::Version, a, -1), kOk);
    EXPECT_EQ(a.status, kFileNotOpened);
    EXPECT_STREQ(a.out1, "out1");
    EXPECT_STREQ(a.out2, "out2");
    // The three tables are NOM_TABLE, T1 and G999: the count includes G999 although NOM_TABLE does
    // not list it.
    EXPECT_EQ(a.number1, 3);
}

// ---------------------------------------------------------------------------
// Position: only the low 16 bits of its argument slot count.

TEST(Position, HighBitsAreIgnored)
{
    LibraryOnText t(dictionary());
    struct Case {
        std::uint32_t position;
        Result result;
        const char* code;
    };
    // Keeping the low 16 bits turns 0x10001 into 1 (code "a"), 0xFFFF0002 into 2 (code "b"),
    // 0x10003 into 3 and 0xFFFFFFFF into 65,535, the last two past the end of the table.
    for (const Case& c : {Case{0x10000, kNoRecord, ""}, Case{0x10001, kOk, "a"},
                          Case{0xFFFF0002, kOk, "b"}, Case{0x10003, kNoRecord, ""},
                          Case{0xFFFFFFFF, kNoRecord, ""}}) {
        Args a;
        std::strcpy(a.table, "T1");
        EXPECT_EQ(t.library.lecture_enregistrement(&a.status, a.table, c.position, a.out1,
                                                   a.out2, a.out3, &a.number1, a.out4),
                  c.result)
            << std::hex << c.position;
        // For the refused positions this expects an empty string, so it checks the clearing of
        // out1 as well.
        EXPECT_STREQ(a.out1, c.code) << std::hex << c.position;
    }
}

}  // namespace
}  // namespace veltorix::test
