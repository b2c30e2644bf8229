// The record that zev takes as the answer to each record's own key must be
// the one the library's lookup returns, whatever the codes, qualifiers and
// wildcards of the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checking/answering.h"
#include "dictionary/allocator.h"
#include "dictionary/store.h"

namespace {

using veltorix::Record;
using veltorix::Store;

// The key parts of one record as C strings. None of them can hold a NUL, which the record's bytes
// use to end each field.
struct Line {
    const char* code;
    const char* qualifier1;
    const char* qualifier2;
};

// A store of one run of table T, a record a line.
class OneRun {
public:
    // Records are appended in the order of `lines`, so a line's index is its record's position in
    // the run. The check is an EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    explicit OneRun(const std::vector<Line>& lines)
    {
        int n = 0;
        for (const Line& line : lines) {
            // Each NUL is added as a char, since one inside a literal would end the C string
            // early. The line {"1", "a", ""} comes first as T, 1, a, an empty field and "label 0",
            // each ended by a NUL: 15 bytes.
            std::string bytes = std::string("T") + '\0' + line.code + '\0' + line.qualifier1 +
                                '\0' + line.qualifier2 + '\0' + "label " +
                                std::to_string(n++) + '\0';
            EXPECT_EQ(store_.append(veltorix::heap_allocator(),
                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<std::uint16_t>(bytes.size())),
                      veltorix::kOk);
        }
    }
    ~OneRun() { store_.release(veltorix::heap_allocator()); }

    // The position in the run (0 for the first) of each record's answer,
    // by zev and by the library.
    std::vector<int> answers() const
    {
        std::vector<int> positions;
        for (const Record* answer : zev::answering_records(store_.entry(0)))
            positions.push_back(position(answer));
        return positions;
    }
    // Looks up each record by its own key, so a stored "*" is also asked for as it stands.
    std::vector<int> lookups() const
    {
        std::vector<int> positions;
        const veltorix::DirectoryEntry& entry = store_.entry(0);
        for (const Record* r = entry.first; r != nullptr; r = r->next)
            positions.push_back(
                position(Store::find_record(entry, r->code, r->qualifier1, r->qualifier2)));
        return positions;
    }

private:
    // Compares addresses, not contents: records with equal keys must be told apart. A null or
    // foreign pointer gives -1, which matches no expected position.
    int position(const Record* record) const
    {
        int n = 0;
        for (const Record* r = store_.entry(0).first; r != nullptr; r = r->next, ++n)
            if (r == record)
                return n;
        return -1;
    }
    Store store_;
};

TEST(AnsweringRecords, AreThoseTheLookupReturns)
{
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<int> answers;
    };
    // The earliest matching record answers. In "two wildcards", record 1 has code 1 and takes any
    // qualifiers, so it answers for records 2 and 3 too; record 0 has another code and answers
    // only for itself.
    const Case cases[] = {
        {"distinct codes", {{"1", "", ""}, {"2", "", ""}, {"3", "", ""}}, {0, 1, 2}},
        {"a repeated key", {{"1", "a", ""}, {"1", "a", ""}}, {0, 0}},
        {"other qualifiers", {{"1", "a", ""}, {"1", "b", ""}, {"1", "", "a"}}, {0, 1, 2}},
        {"a wildcard first qualifier", {{"1", "*", "x"}, {"1", "a", "x"}, {"1", "a", "y"}},
         {0, 0, 2}},
        {"a wildcard second qualifier", {{"1", "a", "*"}, {"1", "a", "x"}, {"1", "b", "x"}},
         {0, 0, 2}},
        {"two wildcards", {{"2", "", ""}, {"1", "*any", "*"}, {"1", "a", "b"}, {"1", "*", ""}},
         {0, 1, 1, 1}},
        {"a wildcard after", {{"1", "a", ""}, {"1", "*", ""}}, {0, 1}},
        {"a wildcard for another code", {{"2", "*", "*"}, {"1", "a", ""}}, {0, 1}},
    };
    // Both sides are held to the written list, so a mistake they share still shows.
    for (const Case& c : cases) {
        OneRun run(c.lines);
        EXPECT_EQ(run.answers(), c.answers) << c.name;
        EXPECT_EQ(run.lookups(), c.answers) << c.name;
    }
}

TEST(AnsweringRecords, AgreeWithTheLookupOnRandomRuns)
{
    // The fixed seed gives the same runs every time, so a round number in a failure is enough to
    // find its run again.
    std::mt19937 random(20261225);
    const char* const qualifiers[] = {"", "1", "2", "*", "*x", " "};
    const char* const codes[] = {"1", "2", "3", "4"};
    for (int round = 0; round < 400; ++round) {
        // From 1 to 60 records, never none: entry(0) needs a run to exist. With only four codes,
        // longer runs are sure to repeat them.
        std::vector<Line> lines(1 + random() % 60);
        // Braces evaluate their items from left to right, which keeps the draws in a fixed order.
        for (Line& line : lines)
            line = {codes[random() % 4], qualifiers[random() % 6], qualifiers[random() % 6]};
        OneRun run(lines);
        ASSERT_EQ(run.answers(), run.lookups()) << "round " << round;
    }
}

}  // namespace
