// Allocation failures at every point of every kind of load.
//
// For each kind of load, an undisturbed load first counts its allocations;
// then, for every k from 1 to that count, a fresh library whose k-th
// allocation fails must return 14 from its first call (each of the four
// queries in turn) with nothing written, nothing held and no handle open,
// and its next call must load and answer exactly as the undisturbed load
// did.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "support/fakes.h"
#include "support/store_dump.h"

namespace veltorix::test {
namespace {

constexpr std::uint16_t kUntouched = 0xBEEF;

// A sealed file of a few dozen lines, for the loads that give it up.
std::string short_file()
{
    std::string body;
    for (int i = 1; i <= 40; ++i) {
        std::string code = std::to_string(i);
        body += line("G60", code, "Court " + code);
    }
    return small_dictionary("G60", body);
}

// Replaces the first `what` of `text` by `with`.
std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    std::size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

struct LoadKind {
    const char* name;
    Result status;                      // the load status of an undisturbed load
    std::uint16_t blocks;               // text blocks of the store it leaves
    void (*arrange)(FakePlatform&);     // files and I/O faults; faults count per load
};

const LoadKind kKinds[] = {
    {"BuiltinText", kFileNotOpened, 1, [](FakePlatform& p) { p.env["WINDIR"] = "C:\\WINDOWS"; }},
    // Two text blocks and five digest chunks.
    {"ValidFile", kOk, 2, [](FakePlatform& p) { p.install(numbered_dictionary(150)); }},
    // Read to its end, then the digest check cannot open it again.
    {"FallbackReopenFails", kFileNotOpened, 1,
     [](FakePlatform& p) {
         p.install(short_file());
         p.fail_open = 2;
     }},
    // A read error three quarters of the way through.
    {"FallbackReadError", kFileReadError, 1,
     [](FakePlatform& p) {
         std::string file = short_file();
         p.install(file);
         p.read_error_handle = 1;
         p.read_error_offset = file.size() * 3 / 4;
     }},
    // One covered byte changed after sealing.
    {"FallbackDigestMismatch", kDigestMismatch, 1,
     [](FakePlatform& p) { p.install(replaced(short_file(), "Court 17", "Court 71")); }},
    // A line of 600 characters after thirty lines of the table.
    {"FallbackLineTooLong", kLineTooLong, 1,
     [](FakePlatform& p) {
         p.install(replaced(short_file(), line("G60", "31", "Court 31"),
                            line("G60", "31", std::string(590, 'x'))));
     }},
};

// A call of one of the four queries (`which`) with recognisable outputs:
// its result, whether it wrote any of them, and what it wrote.
struct Call {
    Result result;
    bool written;
    std::string outputs;
};

Call query(Library& library, std::size_t which)
{
    std::uint16_t status = kUntouched, n1 = kUntouched, n2 = kUntouched;
    char out[4][600];
    for (char* o : out)
        std::strcpy(o, "untouched");
    char table[] = "G50 ", code[] = "00001", q1[] = "", q2[] = "";
    Result r;
    switch (which) {
    case 0:
        r = library.version_tables(&status, out[0], out[1], &n1);
        break;
    case 1:
        r = library.infos_sur_table(&status, table, out[0], out[1], &n1, &n2);
        break;
    case 2:
        r = library.lecture_libelle(&status, table, code, q1, q2, &n1, out[0]);
        break;
    default:
        r = library.lecture_enregistrement(&status, table, 1, out[0], out[1], out[2], &n1,
                                           out[3]);
        break;
    }
    Call c{r, status != kUntouched || n1 != kUntouched || n2 != kUntouched,
           std::to_string(status) + " " + std::to_string(n1) + " " + std::to_string(n2)};
    for (const char* o : out) {
        c.written = c.written || std::strcmp(o, "untouched") != 0;
        c.outputs += std::string(" / ") + o;
    }
    return c;
}

std::string failing_call(Library& library, std::size_t which)
{
    Call c = query(library, which);
    return std::to_string(c.result) + (c.written ? ", outputs written" : ", nothing written");
}

// One load's observable outcome.
struct Outcome {
    std::string answer;   // what ZEVTAB_VersionTables said
    std::string store;    // the whole store
    std::size_t allocations;          // the load's
    std::size_t query_allocations;    // ZEVTAB_VersionTables's, after the load: its index
    std::size_t live;
    std::size_t opens;
};

void PrintTo(const LoadKind& k, std::ostream* os) { *os << k.name; }

class AllocationFailure : public testing::TestWithParam<LoadKind> {};

TEST_P(AllocationFailure, AtEveryAllocationLeavesNothingAndTheNextCallLoads)
{
    const LoadKind& kind = GetParam();

    Outcome undisturbed;
    {
        CountingAllocator allocator;
        FakePlatform platform;
        kind.arrange(platform);
        TestLibrary library(&platform, &allocator);
        ASSERT_EQ(library.ensure_loaded(), kOk);
        undisturbed.allocations = allocator.allocations;
        undisturbed.answer = version_answer(library);
        undisturbed.query_allocations = allocator.allocations - undisturbed.allocations;
        undisturbed.store = dump_store(library.store());
        undisturbed.live = allocator.live();
        undisturbed.opens = platform.opens;
        ASSERT_EQ(library.load_status(), kind.status);
        ASSERT_EQ(library.store().block_count(), kind.blocks);
        ASSERT_EQ(platform.open_handles(), 0u);
    }
    ASSERT_GT(undisturbed.allocations, 0u);

    for (std::size_t k = 1; k <= undisturbed.allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " +
                     std::to_string(undisturbed.allocations));
        CountingAllocator allocator;
        FakePlatform platform;
        kind.arrange(platform);
        allocator.fail_at = k;
        TestLibrary library(&platform, &allocator);

        ASSERT_EQ(failing_call(library, k % 4), "14, nothing written");
        EXPECT_EQ(allocator.live(), 0u);
        EXPECT_EQ(library.store().directory_count(), 0u);
        EXPECT_EQ(library.store().block_count(), 0u);
        EXPECT_EQ(platform.open_handles(), 0u);

        // The faults of the kind count opens and handles per load.
        platform.opens = 0;
        platform.closes = 0;
        std::size_t before = allocator.allocations;
        EXPECT_EQ(version_answer(library), undisturbed.answer);
        EXPECT_EQ(dump_store(library.store()), undisturbed.store);
        EXPECT_EQ(allocator.allocations - before,
                  undisturbed.allocations + undisturbed.query_allocations);
        EXPECT_EQ(allocator.live(), undisturbed.live);
        EXPECT_EQ(platform.opens, undisturbed.opens);
        EXPECT_EQ(platform.open_handles(), 0u);
        if (HasFailure())
            break;
    }
    RecordProperty("allocation_points", static_cast<int>(undisturbed.allocations));
    std::printf("[ campaign ] %s: %zu allocation points injected\n", kind.name,
                undisturbed.allocations);
}

// A run's index is built by the run's first query, after the load: each of
// the four queries, when any allocation of the indexes it needs fails, returns
// 14 with nothing written and nothing more held, and its next call builds
// them and answers as an undisturbed one.
TEST(IndexAllocationFailure, GivesOutOfMemoryAndTheNextCallAnswers)
{
    auto loaded = [](CountingAllocator& allocator, FakePlatform& platform) {
        platform.install(numbered_dictionary(150));
        auto library = std::make_unique<TestLibrary>(&platform, &allocator);
        EXPECT_EQ(library->ensure_loaded(), kOk);
        EXPECT_EQ(library->load_status(), kOk);
        return library;
    };
    for (std::size_t which = 0; which < 4; ++which) {
        SCOPED_TRACE("query " + std::to_string(which));
        Call undisturbed;
        std::size_t allocations;
        {
            CountingAllocator allocator;
            FakePlatform platform;
            auto library = loaded(allocator, platform);
            const std::size_t before = allocator.allocations;
            undisturbed = query(*library, which);
            allocations = allocator.allocations - before;
            ASSERT_EQ(undisturbed.result, kOk);
        }
        ASSERT_GT(allocations, 0u);
        for (std::size_t k = 1; k <= allocations; ++k) {
            CountingAllocator allocator;
            FakePlatform platform;
            auto library = loaded(allocator, platform);
            const std::size_t live = allocator.live();
            allocator.fail_at = allocator.allocations + k;
            EXPECT_EQ(failing_call(*library, which), "14, nothing written") << k;
            EXPECT_EQ(allocator.live(), live + k - 1) << k;   // the indexes built before
            allocator.fail_at = 0;
            const std::size_t before = allocator.allocations;
            Call again = query(*library, which);
            EXPECT_EQ(again.result, kOk) << k;
            EXPECT_EQ(again.outputs, undisturbed.outputs) << k;
            EXPECT_EQ(allocator.allocations - before, allocations - k + 1) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LoadKinds, AllocationFailure, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<LoadKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veltorix::test
