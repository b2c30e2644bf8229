// First calls racing on a fresh library, and queries running side by side on
// a loaded one. Meant for ThreadSanitizer as much as for the plain build.
//
// VELTORIX_RACE_ROUNDS sets the number of rounds of the race (1000 when
// unset); a slow runner such as valgrind lowers it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/barrier.h"
#include "support/fakes.h"
#include "support/store_dump.h"

namespace veltorix::test {
namespace {

constexpr std::size_t kRacers = 64;
constexpr std::size_t kReaders = 8;

std::size_t rounds() { return environment_count("VELTORIX_RACE_ROUNDS", 1000); }

// Counts allocations and notes which thread made each one of a load, so that
// the loads of a round can be told apart; the allocations made once the
// dictionary is loaded (the runs' indexes, built by the first queries, at
// once when they race) are counted apart.
class RecordingAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (library != nullptr && library->loaded()) {
            ++index_allocations;
            return inner.allocate(size);
        }
        threads.push_back(std::this_thread::get_id());
        if (threads.size() == 1 && before_first)
            before_first();
        return inner.allocate(size);
    }
    void release(void* block) noexcept override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inner.release(block);
    }

    // Loads in a row: changes of thread between one allocation and the next.
    std::size_t loaders() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < threads.size(); ++i)
            n += i == 0 || threads[i] != threads[i - 1];
        return n;
    }

    const Library* library = nullptr;   // whose load is told from its indexes
    CountingAllocator inner;
    std::vector<std::thread::id> threads;
    std::size_t index_allocations = 0;
    void (*before_first)() = nullptr;

private:
    std::mutex mutex_;
};

// The answer of one first call; which query a racer makes depends on its
// index, so that every query gets to be the one that loads.
struct Answer {
    Result result = 0xFFFF;
    std::uint16_t status = 0xBEEF;
    std::string text;
};

const std::string kTable = "G70";

Answer ask(Library& library, std::size_t racer)
{
    Answer a;
    char table[16], code[16], q1[4] = "", q2[4] = "";
    char out[4][600] = {};
    std::uint16_t n1 = 0, n2 = 0;
    std::strcpy(table, (kTable + "  ").c_str());
    switch (racer % 4) {
    case 0:
        std::strcpy(code, "2");
        a.result = library.lecture_libelle(&a.status, table, code, q1, q2, &n1, out[0]);
        a.text = std::string(out[0]) + "/" + std::to_string(n1);
        break;
    case 1:
        a.result = library.lecture_enregistrement(&a.status, table, 1, out[0], out[1], out[2],
                                                  &n1, out[3]);
        a.text = std::string(out[0]) + "/" + out[3] + "/" + std::to_string(n1);
        break;
    case 2:
        a.result = library.infos_sur_table(&a.status, table, out[0], out[1], &n1, &n2);
        a.text = std::string(out[0]) + "/" + out[1] + "/" + std::to_string(n1) + "/" +
                 std::to_string(n2);
        break;
    default:
        a.result = library.version_tables(&a.status, out[0], out[1], &n1);
        a.text = std::string(out[0]) + "/" + out[1] + "/" + std::to_string(n1);
        break;
    }
    return a;
}

struct Scenario {
    const char* name;
    bool file;            // a dictionary file is installed (else only WINDIR)
    bool first_fails;     // the first allocation fails: the first loader gets 14
};

// The text of the file: table G70 besides the catalogues, so that the
// racers' answers show where the dictionary came from.
const std::string& race_file()
{
    static const std::string text =
        small_dictionary(kTable, line(kTable, "1", "Un") + line(kTable, "2", "Deux"));
    return text;
}

// A built-in text with table G70 too, so that a load without the file reads
// something the racers can query; short, so that a round stays short.
const Text& race_builtin()
{
    static const OwnedText text(small_dictionary(
        kTable, line(kTable, "1", "Un (interne)") + line(kTable, "2", "Deux (interne)"),
        "Version : interne"));
    return text.text;
}

void arrange(FakePlatform& platform, const Scenario& s)
{
    platform.env["WINDIR"] = "C:\\WINDOWS";
    if (s.file)
        platform.install(race_file());
}

std::atomic<std::size_t> entered{0};

// Holds the first load until every racer has entered its call, and a little
// longer, so that most of them are waiting on it when it fails.
void wait_for_every_racer()
{
    while (entered.load() < kRacers)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void PrintTo(const Scenario& k, std::ostream* os) { *os << k.name; }

class FirstCallRace : public testing::TestWithParam<Scenario> {};

TEST_P(FirstCallRace, OneLoadAtATimeAndOneAnswer)
{
    const Scenario& s = GetParam();
    // The short built-in text keeps a round short (a load of the library's
    // own text takes some milliseconds under ThreadSanitizer).
    const Text* builtin = &race_builtin();

    // What a single caller gets, and what one load costs.
    std::vector<Answer> expected(4);
    std::size_t load_allocations, index_allocations, load_opens, live;
    std::string store;
    {
        RecordingAllocator allocator;
        FakePlatform platform;
        arrange(platform, s);
        TestLibrary library(&platform, &allocator, builtin);
        allocator.library = &library;
        for (std::size_t i = 0; i < 4; ++i)
            expected[i] = ask(library, i);
        ASSERT_EQ(expected[0].result, kOk);
        load_allocations = allocator.threads.size();
        index_allocations = allocator.index_allocations;
        load_opens = platform.opens;
        live = allocator.inner.live();
        store = dump_store(library.store());
    }
    ASSERT_EQ(load_opens, s.file ? 2u : 1u);

    const std::size_t n = rounds();
    std::unique_ptr<TestLibrary> library;
    std::unique_ptr<RecordingAllocator> allocator;
    std::unique_ptr<FakePlatform> platform;
    std::vector<Answer> answers(kRacers);

    // A fresh library for the next round, with no call made yet.
    auto lay_out = [&] {
        allocator = std::make_unique<RecordingAllocator>();
        platform = std::make_unique<FakePlatform>();
        arrange(*platform, s);
        if (s.first_fails) {
            allocator->inner.fail_at = 1;
            allocator->before_first = wait_for_every_racer;
        }
        library = std::make_unique<TestLibrary>(platform.get(), allocator.get(), builtin);
        allocator->library = library.get();
        entered = 0;
    };

    std::size_t retried_by_another = 0;
    auto check = [&](std::size_t round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::size_t failed = 0;
        for (std::size_t t = 0; t < kRacers; ++t) {
            const Answer& a = answers[t];
            if (a.result == kOutOfMemory) {
                ++failed;
                EXPECT_EQ(a.status, 0xBEEF) << "racer " << t;
                continue;
            }
            EXPECT_EQ(a.result, expected[t % 4].result) << "racer " << t;
            EXPECT_EQ(a.status, expected[t % 4].status) << "racer " << t;
            EXPECT_EQ(a.text, expected[t % 4].text) << "racer " << t;
        }
        EXPECT_EQ(failed, s.first_fails ? 1u : 0u);
        // The store was built once, by one load (after the one that failed).
        EXPECT_EQ(allocator->loaders(), s.first_fails ? 2u : 1u);
        EXPECT_EQ(allocator->threads.size(), load_allocations + (s.first_fails ? 1 : 0));
        // Each index built at least once; racers that lost freed theirs.
        EXPECT_GE(allocator->index_allocations, index_allocations);
        EXPECT_EQ(allocator->inner.live(), live);
        EXPECT_EQ(platform->opens, load_opens + (s.first_fails && s.file ? 1 : 0));
        EXPECT_EQ(platform->open_handles(), 0u);
        EXPECT_EQ(dump_store(library->store()), store);
        if (s.first_fails && allocator->threads.size() > 1 &&
            allocator->threads[0] != allocator->threads[1])
            ++retried_by_another;
    };

    // Between two rounds, while every racer waits at the barrier: check the
    // round that ended (once a round has failed, only keep the racers going)
    // and lay out the next one.
    std::size_t next = 0;
    bool failing = false;
    auto between_rounds = [&]() noexcept {
        if (next > 0 && !failing) {
            check(next - 1);
            failing = testing::Test::HasFailure();
        }
        library.reset();
        if (next < n)
            lay_out();
        ++next;
    };
    Barrier sync(static_cast<std::ptrdiff_t>(kRacers), between_rounds);

    std::vector<std::thread> racers;
    for (std::size_t t = 0; t < kRacers; ++t) {
        racers.emplace_back([&, t] {
            for (std::size_t round = 0; round < n; ++round) {
                sync.arrive_and_wait();   // the round is laid out: go
                entered.fetch_add(1);
                answers[t] = ask(*library, t);
            }
            sync.arrive_and_wait();   // the last round is checked
        });
    }
    for (std::thread& t : racers)
        t.join();

    if (s.first_fails && !failing) {
        // Every racer had entered its call before the first load failed;
        // another of them loaded next.
        EXPECT_EQ(retried_by_another, n);
    }
    std::printf("[ race ] %s: %zu rounds of %zu racers\n", s.name, n, kRacers);
}

INSTANTIATE_TEST_SUITE_P(Loads, FirstCallRace,
                         testing::Values(Scenario{"File", true, false},
                                         Scenario{"BuiltinText", false, false},
                                         Scenario{"FirstLoadOutOfMemory", true, true}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// Every answer the dictionary can give, as text: every table's information,
// every record by position and the label of each record's code.
std::string every_answer(Library& library)
{
    std::string out = version_answer(library) + "\n";
    const Store& store = library.store();
    char out1[600], out2[600], out3[600], out4[600];
    for (std::size_t i = 0; i < store.directory_count(); ++i) {
        char table[128];
        std::strcpy(table, store.entry(i).table);
        std::uint16_t status, n1, n2;
        Result r = library.infos_sur_table(&status, table, out1, out2, &n1, &n2);
        out += std::to_string(r) + " " + out1 + "/" + out2 + "/" + std::to_string(n1) + "/" +
               std::to_string(n2) + "\n";
        for (std::uint32_t p = 0; p <= store.entry(i).count + 1u; ++p) {
            r = library.lecture_enregistrement(&status, table, p, out1, out2, out3, &n1, out4);
            out += std::to_string(r) + " " + out1 + "/" + out2 + "/" + out3 + "/" + out4 + "\n";
            if (r != kOk)
                continue;
            r = library.lecture_libelle(&status, table, out1, out2, out3, &n1, out4);
            out += std::to_string(r) + " " + out4 + "/" + std::to_string(n1) + "\n";
        }
    }
    return out;
}

TEST(LoadedDictionary, QueriedByEightThreadsAtOnce)
{
    CountingAllocator allocator;
    FakePlatform platform;
    TestLibrary library(&platform, &allocator);   // the library's own built-in text
    ASSERT_EQ(library.ensure_loaded(), kOk);
    const std::string expected = every_answer(library);
    const std::size_t allocations = allocator.allocations;

    const std::size_t passes = rounds() / 100 + 1;
    Barrier start(static_cast<std::ptrdiff_t>(kReaders));
    std::vector<std::size_t> mismatches(kReaders, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t pass = 0; pass < passes; ++pass)
                mismatches[t] += every_answer(library) != expected;
        });
    }
    for (std::thread& t : readers)
        t.join();
    for (std::size_t t = 0; t < kReaders; ++t)
        EXPECT_EQ(mismatches[t], 0u) << "reader " << t;
    EXPECT_EQ(allocator.allocations, allocations);   // queries allocate nothing
    EXPECT_EQ(platform.opens, 0u);
    std::printf("[ race ] %zu readers, %zu passes over %zu tables each\n", kReaders, passes,
                static_cast<std::size_t>(library.store().directory_count()));
}

}  // namespace
}  // namespace veltorix::test
