// What a load tells its observer: every line read from the file, where it
// stands and what became of it, and how the read of the file ended, with
// the store still holding the file's records.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/loader.h"
#include "dictionary/record_reader.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

using namespace test;

struct Seen {
    std::uint64_t offset, size;
    Result read, stored;
    bool covered;
    std::string bytes;
    std::size_t entries;   // directory entries once the line is stored
};

class Recorder final : public LoadObserver {
public:
    void line(const Line& l, const Store& store) override
    {
        seen.push_back({l.offset, l.size, l.read, l.stored, l.covered,
                        l.read == kOk ? std::string(reinterpret_cast<const char*>(l.bytes),
                                                    l.record_size)
                                      : std::string(),
                        store.directory_count()});
    }
    void file_read(Result result, std::uint64_t covered_bytes, Store& store) override
    {
        ++ends;
        end = result;
        covered = covered_bytes;
        records_at_end = 0;
        for (std::size_t e = 0; e < store.directory_count(); ++e)
            records_at_end += store.entry(e).count;
        if (keep)
            std::swap(kept, store);
    }
    ~Recorder() { kept.release(heap_allocator()); }
    void reset(bool keep_store)
    {
        kept.release(heap_allocator());
        seen.clear();
        ends = 0;
        keep = keep_store;
    }

    std::vector<Seen> seen;
    int ends = 0;
    Result end = kOk;
    std::uint64_t covered = 0;
    std::size_t records_at_end = 0;
    bool keep = false;
    Store kept;
};

class LoadObserverTest : public testing::Test {
protected:
    LoadObserverTest() { platform.env["WINDIR"] = "C:\\WINDOWS"; }

    Result load(const std::string& file)
    {
        platform.install(file);
        store.release(heap_allocator());
        return load_dictionary(platform, heap_allocator(), builtin.text, store, status,
                               &recorder);
    }
    ~LoadObserverTest() override { store.release(heap_allocator()); }

    FakePlatform platform;
    OwnedText builtin{small_dictionary("G09", line("G09", "75", "Paris (75)"))};
    Store store;
    Result status = kOk;
    Recorder recorder;
};

TEST_F(LoadObserverTest, EveryLineOfAnAcceptedFileIsToldInOrderWithItsRecordBytes)
{
    std::string text = small_dictionary("G77", line("G77", "1", "Un") + line("G77", "2", "Deux"));
    ASSERT_EQ(load(text), kOk);
    EXPECT_EQ(status, kOk);
    const std::vector<Seen>& seen = recorder.seen;
    ASSERT_FALSE(seen.empty());
    // The lines tile the file, then the reader's end of text.
    std::uint64_t at = 0;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].offset, at);
        EXPECT_EQ(seen[i].read, kOk);
        EXPECT_EQ(seen[i].stored, kOk);
        at += seen[i].size;
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(seen.back().read, kEndOfText);
    EXPECT_EQ(seen.back().size, 0u);
    // The last line is the Checksum line: not covered; the others are.
    EXPECT_FALSE(seen[seen.size() - 2].covered);
    EXPECT_TRUE(seen[0].covered);
    EXPECT_EQ(recorder.covered, text.size() - seen[seen.size() - 2].size);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(recorder.end, kOk);
    // A G77 line's record bytes, the length column left out.
    bool found = false;
    for (const Seen& s : seen)
        found = found || s.bytes == std::string("G77\0" "2\0\0\0Deux\0", 13);
    EXPECT_TRUE(found);
}

TEST_F(LoadObserverTest, AFileGivenUpIsToldWithItsStatusAndItsRecordsBeforeTheyAreReleased)
{
    struct Case {
        const char* what;
        std::string file;
        Result end;
        Result last_read;
    };
    std::string body = line("G77", "1", "Un");
    const Case cases[] = {
        {"digest mismatch", small_dictionary("G77", body) + line("G77", "9", "Ajout"),
         kDigestMismatch, kEndOfText},
        {"line too long", body + line("G77", "2", std::string(600, 'x')) + body, kLineTooLong,
         kLineTooLong},
        {"last line cut short", sealed(body) + "G77\t3", kOk, kEndOfText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.reset(true);
        ASSERT_EQ(load(c.file), kOk);
        EXPECT_EQ(status, c.end);
        EXPECT_EQ(recorder.end, c.end);
        EXPECT_EQ(recorder.seen.back().read, c.last_read);
        std::size_t stored = 0;
        for (const Seen& s : recorder.seen)
            stored += s.read == kOk && s.stored == kOk;
        EXPECT_EQ(recorder.records_at_end, stored);
        // What the observer took stays its own; the store holds the fallback.
        std::size_t kept = 0;
        for (std::size_t e = 0; e < recorder.kept.directory_count(); ++e)
            kept += recorder.kept.entry(e).count;
        EXPECT_EQ(kept, stored);
        if (c.end != kOk)
            EXPECT_NE(store.find_table("G09"), nullptr);
    }
    // A line too long is told with the characters the reader took.
    recorder.reset(false);
    load(line("G77", "2", std::string(600, 'x')));
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].size, kLineMax + 1);
}

TEST_F(LoadObserverTest, AFileThatCannotBeOpenedIsToldOnceWithNoLine)
{
    platform.env["WINDIR"] = "C:\\NOWHERE";
    ASSERT_EQ(load_dictionary(platform, heap_allocator(), builtin.text, store, status, &recorder),
              kOk);
    EXPECT_EQ(status, kFileNotOpened);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(recorder.end, kFileNotOpened);
}

}  // namespace
}  // namespace veltorix
