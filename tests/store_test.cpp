// The dictionary store: runs and directory entries, text blocks, the table
// and record lookups, release, and the limits of its layout.
//
// Lookups are tested on stores filled by a library's load of a small text;
// block layout, limits and allocation failures on a store filled directly.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dictionary/store.h"
#include "support/fakes.h"

namespace veltorix::test {
namespace {

using namespace std::string_literals;

// The record bytes of a line: each string followed by its NUL.
std::string record(std::initializer_list<std::string> strings)
{
    std::string bytes;
    for (const std::string& s : strings)
        bytes += s + '\0';
    return bytes;
}

// The record bytes of a line of table `table`, code "c" and a label of 'x'
// that make `size` bytes in all.
std::string record_of_size(const std::string& table, std::size_t size)
{
    // The table and "c" with their NULs, two empty qualifiers, the label's NUL.
    std::size_t fixed = table.size() + 1 + 2 + 1 + 1 + 1;
    return record({table, "c", "", "", std::string(size - fixed, 'x')});
}

// A store on the heap (it holds the block array and the directory), released
// when the test ends.
struct OwnedStore {
    OwnedStore() : store(std::make_unique<Store>()) {}
    ~OwnedStore() { store->release(allocator); }
    Result add(const std::string& bytes)
    {
        return store->append(allocator, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size());
    }
    CountingAllocator allocator;
    std::unique_ptr<Store> store;
};

// The whole store as text: entries, counts, sizes and every chained record.
std::string dump(const Store& store)
{
    std::string out = "blocks " + std::to_string(store.block_count()) + "\n";
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        const DirectoryEntry& e = store.entry(i);
        out += "[" + std::string(e.table) + "] " + std::to_string(e.count) + " " +
               std::to_string(e.largest_size) + "\n";
        std::size_t n = 0;
        for (const Record* r = e.first; r != nullptr; r = r->next, ++n)
            out += std::string(r->code) + "|" + r->qualifier1 + "|" + r->qualifier2 + "|" +
                   r->label + "\n";
        if (n != e.count)
            out += "chain of " + std::to_string(n) + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Runs

TEST(StoreRuns, EachRunIsAnEntryAndOnlyTheFirstOfATableIsFound)
{
    LibraryOnText t(line("NOM_TABLE", "T1", "Table un") + line("NOM_TABLE", "T2", "Table deux") +
                    line("T1", "a", "premier T1") + line("T2", "a", "T2") +
                    line("T1", "Checksum", "T1 encore") + line("G999", "Checksum", "G999"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const Store& store = t.library.store();

    ASSERT_EQ(store.directory_count(), 5);   // NOM_TABLE, T1, T2, T1, G999
    EXPECT_STREQ(store.entry(1).table, "T1");
    EXPECT_STREQ(store.entry(2).table, "T2");
    EXPECT_STREQ(store.entry(3).table, "T1");

    const DirectoryEntry* t1 = store.find_table("T1");
    ASSERT_EQ(t1, &store.entry(1));
    EXPECT_EQ(t1->count, 1);
    EXPECT_EQ(t1->first->next, nullptr);

    // The third line is neither looked up nor reached by position...
    char label[600] = "untouched";
    std::uint16_t length = 77;
    EXPECT_EQ(Store::find_label(*t1, "Checksum", "", "", label, length), kNoRecord);
    EXPECT_EQ(Store::record_at(*t1, 2), nullptr);
    EXPECT_EQ(ask(t.library, "T1", "Checksum").result, kNoRecord);
    // ...but the Checksum search goes through every run, in directory order.
    ASSERT_TRUE(store.find_checksum(label));
    EXPECT_STREQ(label, "T1 encore");
}

TEST(StoreRuns, EmptyTableNameBeginsARun)
{
    LibraryOnText t(line("", "e1", "un") + line("", "e2", "deux") + line("N", "n", "N") +
                    line("", "e3", "trois"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    EXPECT_EQ(dump(t.library.store()),
              "blocks 1\n"
              "[] 2 11\ne1|||un\ne2|||deux\n"
              "[N] 1 8\nn|||N\n"
              "[] 1 12\ne3|||trois\n");
}

TEST(StoreRuns, FirstRecordOfAnEmptyStoreBeginsARunWhateverItsName)
{
    OwnedStore s;
    ASSERT_EQ(s.add(record({"", "c", "", "", "L"})), kOk);
    ASSERT_EQ(s.store->directory_count(), 1);
    EXPECT_STREQ(s.store->entry(0).table, "");
    EXPECT_EQ(s.store->entry(0).count, 1);
}

// ---------------------------------------------------------------------------
// Record fields

TEST(StoreRecords, SeventhColumnStaysInTheBlockAndCountsInTheSize)
{
    LibraryOnText t("T\tc\t\t\t1\tL\tZZ\r\n"s + line("T", "d", "M"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const DirectoryEntry& e = t.library.store().entry(0);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.largest_size, 2 + 2 + 1 + 1 + 2 + 3);   // T c "" "" L ZZ
    const Record* first = e.first;
    EXPECT_STREQ(first->label, "L");
    EXPECT_STREQ(first->label + 2, "ZZ");
    // The next line's bytes follow the seventh column's.
    EXPECT_EQ(first->next->code, first->label + 2 + 3 + 2);
    EXPECT_STREQ(first->next->code, "d");
}

TEST(StoreRecords, NulInsideTheCodeShiftsTheFields)
{
    LibraryOnText t("T\tA\0B\tq\t\t1\tL\r\n"s);
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const DirectoryEntry& e = t.library.store().entry(0);
    EXPECT_STREQ(e.first->code, "A");
    EXPECT_STREQ(e.first->qualifier1, "B");
    EXPECT_STREQ(e.first->qualifier2, "q");
    EXPECT_STREQ(e.first->label, "");   // the second qualifier's column
    EXPECT_EQ(e.largest_size, 2 + 2 + 2 + 2 + 1 + 2);
}

// Lines of fewer than five strings: the missing fields are empty strings
// inside the line's own record bytes, and the record still counts.
TEST(StoreRecords, ShortLinesGiveEmptyFieldsInsideTheirBytes)
{
    LibraryOnText t("S\r\n"s + "S\tc\tq\r\n" + "S\tc2\tq1\tq2\r\n" + "\r\n");
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const Store& store = t.library.store();
    ASSERT_EQ(store.directory_count(), 2);
    const DirectoryEntry& s = store.entry(0);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.largest_size, 11);

    struct Expected {
        std::size_t offset, size;
        const char* code;
        const char* q1;
        const char* q2;
    };
    const Expected expected[] = {
        {0, 2, "", "", ""}, {2, 6, "c", "q", ""}, {8, 11, "c2", "q1", "q2"}};
    const Record* r = s.first;
    for (const Expected& x : expected) {
        ASSERT_NE(r, nullptr);
        const char* begin = s.table + x.offset;
        const char* end = begin + x.size;
        for (const char* field : {r->code, r->qualifier1, r->qualifier2, r->label}) {
            EXPECT_GE(field, begin) << x.offset;
            EXPECT_LT(field, end) << x.offset;
        }
        EXPECT_STREQ(r->code, x.code);
        EXPECT_STREQ(r->qualifier1, x.q1);
        EXPECT_STREQ(r->qualifier2, x.q2);
        EXPECT_STREQ(r->label, "");
        r = r->next;
    }
    EXPECT_EQ(r, nullptr);

    // The empty line: a run of its own (its name is empty), one byte.
    const DirectoryEntry& empty = store.entry(1);
    EXPECT_STREQ(empty.table, "");
    EXPECT_EQ(empty.largest_size, 1);
    for (const char* field : {empty.first->code, empty.first->qualifier1,
                              empty.first->qualifier2, empty.first->label})
        EXPECT_EQ(field, empty.table);
}

// ---------------------------------------------------------------------------
// Text blocks

struct BlockCase {
    const char* name;
    std::size_t last_size;    // after 59 records of 512 bytes, 512 bytes are left
    std::uint16_t blocks;
};

// Printed by name: the bytes of the struct include padding.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class StoreBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(StoreBlocks, RecordStaysInTheBlockItFillsExactly)
{
    OwnedStore s;
    for (int i = 0; i < 59; ++i)
        ASSERT_EQ(s.add(record_of_size("B", 512)), kOk);
    ASSERT_EQ(s.store->block_count(), 1);
    std::string last = record({"B", "last", "", "", std::string(GetParam().last_size - 10, 'y')});
    ASSERT_EQ(last.size(), GetParam().last_size);
    ASSERT_EQ(s.add(last), kOk);
    EXPECT_EQ(s.store->block_count(), GetParam().blocks);

    const DirectoryEntry& e = s.store->entry(0);
    EXPECT_EQ(e.count, 60);
    EXPECT_EQ(e.largest_size, GetParam().last_size);
    const Record* r = Store::record_at(e, 60);
    EXPECT_STREQ(r->code, "last");
    EXPECT_EQ(std::string(r->label), std::string(GetParam().last_size - 10, 'y'));
    EXPECT_EQ(std::string(Store::record_at(e, 59)->label), std::string(512 - 7, 'x'));
    // The next record takes a new block after an exact fill, and stays in the
    // second block after a spill.
    ASSERT_EQ(s.add(record({"B", "after", "", "", "z"})), kOk);
    EXPECT_EQ(s.store->block_count(), 2);
    EXPECT_STREQ(Store::record_at(e, 61)->code, "after");
}

INSTANTIATE_TEST_SUITE_P(Fill, StoreBlocks,
                         testing::Values(BlockCase{"Exact", 512, 1},
                                         BlockCase{"OneByteMore", 513, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Table lookup

TEST(StoreTableLookup, OnlyThroughTheFirstRunOfTheCatalogue)
{
    // PRE stands before the catalogue; A and E are listed in its first run
    // (E with a qualifier, which listing ignores), C is listed without lines,
    // B only in its second run, AB not at all.
    LibraryOnText t(line("PRE", "x", "x") +                                       //
                    line("NOM_TABLE", "A", "a") + line("NOM_TABLE", "E", "e", "q") +  //
                    line("NOM_TABLE", "C", "c") +                                  //
                    line("A", "1", "A1") +                                         //
                    line("NOM_TABLE", "B", "b") + line("NOM_TABLE", "AB", "ab") +  //
                    line("B", "1", "B1") + line("AB", "1", "AB1") + line("E", "1", "E1"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const Store& store = t.library.store();

    struct Case {
        const char* table;
        bool found;
    };
    const Case cases[] = {
        {"A", true},   {"E", true},   {"B", false},         {"C", false}, {"AB", false},
        {"a", false},  {"", false},   {"NOM_TABLE", false}, {"PRE", false},
    };
    for (const Case& c : cases) {
        const DirectoryEntry* e = store.find_table(c.table);
        EXPECT_EQ(e != nullptr, c.found) << c.table;
        if (e != nullptr) {
            EXPECT_STREQ(e->table, c.table);
            EXPECT_EQ(ask(t.library, c.table, "1").result, kOk) << c.table;
        } else {
            EXPECT_EQ(ask(t.library, c.table, "1").result, kTableNotFound) << c.table;
        }
    }
}

TEST(StoreTableLookup, NoCatalogueNoTable)
{
    LibraryOnText t(line("A", "A", "a") + line("NOM_CHAMP", "A", "a"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    EXPECT_EQ(t.library.store().find_table("A"), nullptr);
    EXPECT_EQ(t.library.store().catalogue(), nullptr);
}

TEST(StoreTableLookup, TheCatalogueIsTheFirstRunOfNomTable)
{
    LibraryOnText t(line("A", "1", "a") + line("NOM_TABLE", "A", "a") + line("A", "2", "b") +
                    line("NOM_TABLE", "B", "b"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const Store& store = t.library.store();
    ASSERT_NE(store.catalogue(), nullptr);
    EXPECT_EQ(store.catalogue(), &store.entry(1));
    EXPECT_EQ(store.catalogue()->count, 1u);
}

// ---------------------------------------------------------------------------
// Record lookup

struct Match {
    const char* code;
    const char* q1;
    const char* q2;
    Result result;
    const char* label;
};

void PrintTo(const Match& m, std::ostream* os)
{
    *os << '"' << m.code << "\" \"" << m.q1 << "\" \"" << m.q2 << '"';
}

class StoreRecordLookup : public testing::TestWithParam<Match> {
protected:
    static std::string text()
    {
        return line("NOM_TABLE", "W", "w") +           //
               line("W", "a", "A any", "*") +          // first qualifier wildcard
               line("W", "b", "B three", "3") +        //
               line("W", "c", "C both", "*x", "*") +   // both wildcards
               line("W", "d", "D plain") +             //
               line("W", "e", "E one two", "1", "2") + //
               line("W", "*", "star code") +           // a code "*" is no wildcard
               line("W", "f", "F first") +             // duplicates: the first wins
               line("W", "f", "F second") +            //
               line("W", "g", "G wild", "*") +         // shadows the next line
               line("W", "g", "G one", "1") +          //
               line("W", "h", "H   ") +                // trailing spaces are the label's
               line("W", "i", "");                     // an empty label
    }
};

TEST_P(StoreRecordLookup, FirstMatchingRecordInTextOrder)
{
    const Match& m = GetParam();
    LibraryOnText t(text());
    Answer a = ask(t.library, "W", m.code, m.q1, m.q2);
    EXPECT_EQ(a.result, m.result);
    EXPECT_EQ(a.label, m.label);
    EXPECT_EQ(a.status, kFileNotOpened);

    // The same through the store, with the label's length.
    const DirectoryEntry* w = t.library.store().find_table("W");
    ASSERT_NE(w, nullptr);
    char label[600] = "untouched";
    std::uint16_t length = 77;
    EXPECT_EQ(Store::find_label(*w, m.code, m.q1, m.q2, label, length), m.result);
    EXPECT_STREQ(label, m.label);
    EXPECT_EQ(length, std::strlen(m.label));

    // find_record names the record that the label comes from.
    const Record* record = Store::find_record(*w, m.code, m.q1, m.q2);
    EXPECT_EQ(record != nullptr, m.result == kOk);
    if (record != nullptr)
        EXPECT_STREQ(record->label, m.label);
}

TEST(StoreRecordLookup, WildcardRuleOnItsOwn)
{
    struct Case {
        const char* stored;
        const char* given;
        bool matches;
    };
    const Case cases[] = {
        {"1", "1", true},  {"1", "2", false}, {"*", "", true},    {"*x", "y", true},
        {"", "", true},    {"", "*", false},  {"1", "*", false},  {"x*", "xy", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Store::qualifier_matches(c.stored, c.given), c.matches)
            << '"' << c.stored << "\" \"" << c.given << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StoreRecordLookup,
    testing::Values(
        // A stored "*" matches any given qualifier, the empty one included.
        Match{"a", "", "", kOk, "A any"}, Match{"a", "zz", "", kOk, "A any"},
        Match{"a", "*", "", kOk, "A any"},
        // ...but only where it stands: the empty second qualifier is no wildcard.
        Match{"a", "", "x", kNoRecord, ""},
        // A given "*" matches only stored qualifiers that begin with "*".
        Match{"b", "3", "", kOk, "B three"}, Match{"b", "*", "", kNoRecord, ""},
        Match{"b", "", "", kNoRecord, ""}, Match{"b", "3", "*", kNoRecord, ""},
        Match{"b", "33", "", kNoRecord, ""}, Match{"d", "*", "", kNoRecord, ""},
        Match{"d", "", "*", kNoRecord, ""}, Match{"d", "", "", kOk, "D plain"},
        // Both qualifiers wild.
        Match{"c", "", "", kOk, "C both"}, Match{"c", "any", "thing", kOk, "C both"},
        // Both qualifiers must match.
        Match{"e", "1", "2", kOk, "E one two"}, Match{"e", "2", "1", kNoRecord, ""},
        Match{"e", "1", "", kNoRecord, ""}, Match{"e", "", "2", kNoRecord, ""},
        // The code has no wildcard, and compares whole and case-sensitively.
        Match{"z", "", "", kNoRecord, ""}, Match{"*", "", "", kOk, "star code"},
        Match{"A", "", "", kNoRecord, ""}, Match{"dd", "", "", kNoRecord, ""},
        Match{"", "", "", kNoRecord, ""},
        // The first match wins.
        Match{"f", "", "", kOk, "F first"}, Match{"g", "1", "", kOk, "G wild"},
        Match{"h", "", "", kOk, "H   "}, Match{"i", "", "", kOk, ""}));

TEST(StoreRecordAt, PositionsCountFromOneInTextOrder)
{
    LibraryOnText t(line("NOM_TABLE", "P", "p") + line("P", "1", "un") + line("P", "2", "deux") +
                    line("P", "3", "trois") + line("Q", "1", "autre"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const DirectoryEntry& p = *t.library.store().find_table("P");
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(Store::record_at(p, 0), nullptr);
    EXPECT_EQ(Store::record_at(p, 1), p.first);
    EXPECT_STREQ(Store::record_at(p, 2)->label, "deux");
    EXPECT_STREQ(Store::record_at(p, 3)->label, "trois");
    EXPECT_EQ(Store::record_at(p, 4), nullptr);   // not the next run's record
    EXPECT_EQ(Store::record_at(p, 0xFFFF), nullptr);
}

// Which record answers a lookup of each record's own code and qualifiers:
// itself, or the earlier record that hides it.
TEST(StoreAnsweringPosition, ItselfOrTheEarlierRecordThatHidesIt)
{
    LibraryOnText t(line("NOM_TABLE", "W", "w") +
                    line("W", "a", "1: a", "1") +        // itself
                    line("W", "a", "2: hidden", "1") +   // the same qualifiers: 1
                    line("W", "a", "3: a 2", "2") +      // other qualifier: itself
                    line("W", "b", "4: b wild", "*") +   // itself
                    line("W", "b", "5: b 7", "7") +      // hidden by the wildcard: 4
                    line("W", "c", "6: c *", "*x") +     // a stored "*x" answers a given "*y"
                    line("W", "c", "7: c *y", "*y") +    // 6
                    line("W", "d", "8: d", "", "2") +    // itself
                    line("W", "d", "9: d 1 2", "1", "2") +  // needs both wild or equal: itself
                    line("W", "a", "10: a 1 again", "1"));  // 1, past other codes
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const DirectoryEntry& w = *t.library.store().find_table("W");
    const std::vector<std::uint16_t> expected = {1, 1, 3, 4, 4, 6, 6, 8, 9, 1};
    std::vector<std::uint16_t> got(w.count);
    ASSERT_EQ(t.library.answering_positions(w, got.data()), kOk);
    EXPECT_EQ(got, expected);

    // Its one allocation, when it fails: nothing written, nothing held.
    t.allocator.fail_at = t.allocator.allocations + 1;
    std::vector<std::uint16_t> untouched(w.count, 77);
    EXPECT_EQ(t.library.answering_positions(w, untouched.data()), kOutOfMemory);
    EXPECT_EQ(untouched, std::vector<std::uint16_t>(w.count, 77));
    t.allocator.fail_at = 0;
    EXPECT_EQ(t.library.answering_positions(w, got.data()), kOk);
    EXPECT_EQ(got, expected);
}

// A run of one code whose records differ by their qualifiers, wildcards
// among them, as long as a run can be: each answered in one pass.
TEST(StoreAnsweringPosition, LongRunOfOneCode)
{
    std::string text = line("NOM_TABLE", "W", "w");
    const int count = 65535;
    for (int i = 0; i < count; ++i) {
        std::string q = std::to_string(i % 1000);
        // Every 1,000th record from 500 on is wild: it hides the next ones of its second
        // qualifier.
        text += i % 1000 == 500 ? line("W", "1", "L", "*", std::to_string(i % 7))
                                : line("W", "1", "L", q, std::to_string(i % 7));
    }
    LibraryOnText t(text);
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    const DirectoryEntry& w = *t.library.store().find_table("W");
    ASSERT_EQ(w.count, count);
    std::vector<std::uint16_t> got(w.count);
    ASSERT_EQ(t.library.answering_positions(w, got.data()), kOk);
    for (std::size_t p = 1; p <= w.count; p += 97) {
        const Record& r = *Store::record_at(w, static_cast<std::uint16_t>(p));
        EXPECT_EQ(got[p - 1], Store::find_record(w, r.code, r.qualifier1, r.qualifier2)->position)
            << p;
    }
}

TEST(StoreChecksum, NoneLeavesTheBufferUntouched)
{
    LibraryOnText t(line("NOM_TABLE", "X", "x") + line("X", "checksum", "case differs"));
    ASSERT_EQ(t.library.ensure_loaded(), kOk);
    char label[32] = "untouched";
    EXPECT_FALSE(t.library.store().find_checksum(label));
    EXPECT_STREQ(label, "untouched");
}

// ---------------------------------------------------------------------------
// Release

TEST(StoreRelease, AppendingAgainGivesTheSameStoreAndASecondReleaseFreesNothing)
{
    OwnedStore s;
    auto fill = [&] {
        for (int i = 0; i < 70; ++i)   // two blocks
            ASSERT_EQ(s.add(record_of_size(i < 30 ? "A" : i < 50 ? "B" : "A", 500)), kOk);
        ASSERT_EQ(s.add(record({"G999", "Checksum", "", "", "sum"})), kOk);
    };
    fill();
    std::string first = dump(*s.store);
    ASSERT_EQ(s.store->block_count(), 2);
    ASSERT_EQ(s.store->directory_count(), 4);
    std::size_t allocated = s.allocator.allocations;

    s.store->release(s.allocator);
    EXPECT_EQ(s.allocator.live(), 0u);
    EXPECT_EQ(s.allocator.releases, allocated);
    EXPECT_EQ(dump(*s.store), "blocks 0\n");
    char label[8] = "none";
    EXPECT_FALSE(s.store->find_checksum(label));

    fill();
    EXPECT_EQ(dump(*s.store), first);
    EXPECT_EQ(s.allocator.allocations, 2 * allocated);
    s.store->release(s.allocator);
    std::size_t releases = s.allocator.releases;
    s.store->release(s.allocator);
    EXPECT_EQ(s.allocator.releases, releases);
    EXPECT_EQ(s.allocator.live(), 0u);
}

// ---------------------------------------------------------------------------
// Limits: a text the store cannot hold is refused with kLineTooLong, and
// nothing is allocated, overwritten or counted past the limit.

// What a refused append must leave as it was.
struct Snapshot {
    explicit Snapshot(const OwnedStore& s)
        : entries(s.store->directory_count()),
          blocks(s.store->block_count()),
          allocations(s.allocator.allocations),
          live(s.allocator.live()),
          last_count(entries ? s.store->entry(entries - 1).count : 0)
    {
    }
    bool operator==(const Snapshot&) const = default;
    std::uint16_t entries, blocks;
    std::size_t allocations, live;
    std::uint16_t last_count;
};

TEST(StoreLimits, ThousandthRunIsRefused)
{
    OwnedStore s;
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(s.add(record({i % 2 ? "B" : "A", "c", "", "", "L"})), kOk) << i;
    ASSERT_EQ(s.store->directory_count(), 999);
    Snapshot before(s);
    EXPECT_EQ(s.add(record({"B", "c", "", "", "L"})), kLineTooLong);
    EXPECT_EQ(s.add(record({"N", "c", "", "", "L"})), kLineTooLong);
    EXPECT_EQ(Snapshot(s), before);
    // The last run still grows.
    EXPECT_EQ(s.add(record({"A", "c", "", "", "L"})), kOk);
    EXPECT_EQ(s.store->entry(998).count, 2);
}

TEST(StoreLimits, RunOf65536RecordsIsRefused)
{
    OwnedStore s;
    const std::string r = record({"T", "c", "", "", "L"});
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(s.add(r), kOk) << i;
    ASSERT_EQ(s.store->entry(0).count, 65535);
    Snapshot before(s);
    EXPECT_EQ(s.add(r), kLineTooLong);
    EXPECT_EQ(Snapshot(s), before);
    // The chain still ends after 65,535 records.
    std::size_t n = 0;
    for (const Record* p = s.store->entry(0).first; p != nullptr; p = p->next)
        ++n;
    EXPECT_EQ(n, 65535u);
    // Another table begins a run as usual.
    EXPECT_EQ(s.add(record({"U", "c", "", "", "L"})), kOk);
    EXPECT_EQ(s.store->directory_count(), 2);
}

TEST(StoreLimits, TableNameOf68BytesIsRefused)
{
    OwnedStore s;
    EXPECT_EQ(s.add(record({std::string(68, 'n'), "c", "", "", "L"})), kLineTooLong);
    EXPECT_EQ(Snapshot(s), Snapshot(OwnedStore()));
    ASSERT_EQ(s.add(record({std::string(67, 'n'), "c", "", "", "L"})), kOk);
    EXPECT_EQ(std::strlen(s.store->entry(0).table), 67u);
    Snapshot before(s);
    EXPECT_EQ(s.add(record({std::string(68, 'n'), "c", "", "", "L"})), kLineTooLong);
    EXPECT_EQ(Snapshot(s), before);
}

// Hands out one static block for every text block, so that 14,685 of them
// take 30 KB; records come from a CountingAllocator.
class SharedBlockAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override
    {
        if (size != Store::kBlockSize)
            return records.allocate(size);
        ++blocks;
        return block_;
    }
    void release(void* block) noexcept override
    {
        if (block != block_)
            records.release(block);
    }
    CountingAllocator records;
    std::size_t blocks = 0;

private:
    alignas(std::max_align_t) static unsigned char block_[Store::kBlockSize];
};
alignas(std::max_align_t) unsigned char SharedBlockAllocator::block_[Store::kBlockSize];

TEST(StoreLimits, BlockPast14685IsRefused)
{
    SharedBlockAllocator allocator;
    auto store = std::make_unique<Store>();
    auto add = [&](const std::string& bytes) {
        return store->append(allocator, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size());
    };
    // A record of more than half a block takes a block of its own; the last
    // block then still has room for a small one.
    std::string big = record({"K", "c", "", "", "L"});
    big += std::string(Store::kBlockSize / 2 + 1 - big.size() - 1, 's') + '\0';
    const std::string small = record_of_size("K", 100);
    for (std::size_t i = 0; i < Store::kMaxBlocks; ++i)
        ASSERT_EQ(add(big), kOk) << i;
    ASSERT_EQ(store->block_count(), Store::kMaxBlocks);
    EXPECT_EQ(add(small), kOk);   // fits in the last block
    EXPECT_EQ(store->block_count(), Store::kMaxBlocks);

    std::size_t blocks = allocator.blocks, records = allocator.records.allocations;
    EXPECT_EQ(add(big), kLineTooLong);
    EXPECT_EQ(store->block_count(), Store::kMaxBlocks);
    EXPECT_EQ(allocator.blocks, blocks);
    EXPECT_EQ(allocator.records.allocations, records);
    EXPECT_EQ(store->entry(0).count, Store::kMaxBlocks + 1);
    store->release(allocator);
    EXPECT_EQ(allocator.records.live(), 0u);
}

// ---------------------------------------------------------------------------
// Out of memory: the whole store goes, earlier runs included.

// Every allocation of an append (a text block, a record block, the index of
// the catalogue once its run has ended), when it fails: the store is emptied
// and takes a text again from its start.
TEST(StoreOutOfMemory, AnyAllocationOfAnAppendEmptiesTheStore)
{
    const std::string small = record({"B", "b", "", "", "L"});
    struct Case {
        const char* what;
        std::vector<std::string> before;   // appended first: a text block and a record block
        std::string next;
    };
    const Case cases[] = {
        // A (29,000 bytes) and B (1,000 bytes) leave no room for 800 more.
        {"text block of a new run", {record_of_size("A", 29000), record_of_size("B", 1000)},
         record_of_size("C", 800)},
        {"text block of the same run", {record_of_size("A", 29000), record_of_size("B", 1000)},
         record_of_size("B", 800)},
        {"record block", std::vector<std::string>(Store::kBlockRecords, small), small},
        {"index of the catalogue",
         {record({"NOM_TABLE", "B", "", "", "b"}), record({"NOM_TABLE", "C", "", "", "c"})},
         small},
    };
    for (const Case& c : cases) {
        OwnedStore s;
        for (const std::string& r : c.before)
            ASSERT_EQ(s.add(r), kOk) << c.what;
        ASSERT_EQ(s.allocator.allocations, 2u) << c.what;
        s.allocator.fail_at = 3;
        EXPECT_EQ(s.add(c.next), kOutOfMemory) << c.what;
        EXPECT_EQ(s.allocator.allocations, 3u) << c.what;
        EXPECT_EQ(s.allocator.live(), 0u) << c.what;
        EXPECT_EQ(dump(*s.store), "blocks 0\n") << c.what;
        EXPECT_EQ(s.store->find_table("B"), nullptr);
        // The emptied store takes a text again from its start.
        ASSERT_EQ(s.add(record({"D", "d", "", "", "L"})), kOk) << c.what;
        EXPECT_EQ(dump(*s.store), "blocks 1\n[D] 1 8\nd|||L\n") << c.what;
    }
}

// ---------------------------------------------------------------------------
// A run's index: built on the run's first query, in one allocation; while it
// cannot be had, the queries go along the run's chain and answer the same.

TEST(StoreRunIndex, ChainAndIndexGiveTheSameAnswersAndAFailedBuildIsRetried)
{
    OwnedStore s;
    const std::vector<std::vector<std::string>> lines = {
        {"T", "a", "", "", "1"},   {"T", "b", "x", "", "2"},  {"T", "a", "*", "y", "3"},
        {"T", "c", "", "", "4"},   {"T", "b", "*", "*", "5"}, {"T", "a", "x", "y", "6"},
        {"T", "", "", "", "7"},    {"T", "a", "*", "*", "8"},
    };
    for (const auto& l : lines)
        ASSERT_EQ(s.add(record({l[0], l[1], l[2], l[3], l[4]})), kOk);
    const DirectoryEntry& t = s.store->entry(0);
    struct Query {
        const char* code;
        const char* q1;
        const char* q2;
        const char* label;   // null: no record
    };
    const Query queries[] = {
        {"a", "", "", "1"},  {"a", "x", "y", "3"}, {"a", "z", "y", "3"}, {"a", "", "y", "3"},
        {"a", "x", "", "8"}, {"b", "x", "", "2"},  {"b", "q", "r", "5"}, {"c", "", "", "4"},
        {"c", "x", "", nullptr}, {"", "", "", "7"}, {"d", "", "", nullptr},
    };
    auto answers = [&] {
        std::string out;
        for (const Query& q : queries) {
            const Record* r = Store::find_record(t, q.code, q.q1, q.q2);
            out += r ? r->label : "-";
            out += ' ';
        }
        for (std::uint16_t p = 0; p <= lines.size() + 1; ++p) {
            const Record* r = Store::record_at(t, p);
            out += r ? r->label : "-";
        }
        return out;
    };
    std::string expected;
    for (const Query& q : queries)
        expected += std::string(q.label ? q.label : "-") + ' ';
    expected += "-12345678-";

    // Unindexed: every query fails to build it, each tries again.
    const std::size_t before = s.allocator.allocations;
    s.allocator.fail_at = before + 1;
    s.allocator.fail_after = true;
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(Store::run_index(t), nullptr);
    EXPECT_GT(s.allocator.allocations, before + 1);
    const std::size_t live = s.allocator.live();

    // Indexed by the next query, once.
    s.allocator.fail_at = 0;
    s.allocator.fail_after = false;
    const RunIndex* index = Store::run_index(t);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(s.allocator.live(), live + 1);
    const std::size_t built = s.allocator.allocations;
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(Store::run_index(t), index);
    EXPECT_EQ(s.allocator.allocations, built);
    EXPECT_FALSE(index->codes_distinct());

    // Released with the store.
    s.store->release(s.allocator);
    EXPECT_EQ(s.allocator.live(), 0u);
}

}  // namespace
}  // namespace veltorix::test
