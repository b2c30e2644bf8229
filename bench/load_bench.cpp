// The first call: a fresh instance's first query loads the dictionary.
//
// Each load is timed beside its limit: the file's load (digest check
// included) beside the built-in text's, and loads of generated texts of
// growing size beside each other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "support.h"
#include "support/fakes.h"

namespace {

using namespace veltorix;
using namespace veltorix::bench;

// Times the first query of a fresh instance, again and again; the release
// of the store and the making of the next instance are not timed. Each
// query is timed by the steady clock alone (the benchmark's own pause and
// resume read the thread's CPU clock too, a system call that costs as much
// as a tenth of a load on some machines), so these benchmarks report the
// manual time.
void time_first_queries(benchmark::State& state, FreshLibrary& fresh,
                        LabelQuery query = LabelQuery("G09", "75"))
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(query.run(fresh.get()));
        benchmark::ClobberMemory();
        Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        fresh.renew();
    }
}

// Loads once with `make` through a counting heap and reports what it took.
template <class Make>
void report_heap(benchmark::State& state, Make make)
{
    test::CountingAllocator heap;
    FreshLibrary counted = make(heap);
    LabelQuery query("G09", "75");
    query.run(counted.get());
    state.counters["heap_bytes"] = static_cast<double>(heap.bytes);
    state.counters["allocations"] = static_cast<double>(heap.allocations);
}

// The built-in text through the system platform, with no dictionary file:
// the suite folder absent and WINDIR unset, so path resolution finds no path.
void BM_LoadBuiltin(benchmark::State& state)
{
    if (suite_folder_exists()) {
        state.SkipWithError("/var/lib/korvelle exists: a dictionary file could be used");
        return;
    }
    WindirSetting windir(nullptr);
    FreshLibrary fresh(nullptr, nullptr, nullptr);
    {
        FreshLibrary probe(nullptr, nullptr, nullptr);
        LabelQuery query("G09", "75");
        if (query.run(probe.get()) != kOk || query.status != kFileNotOpened) {
            state.SkipWithError("the built-in load did not answer as expected");
            return;
        }
    }
    time_first_queries(state, fresh);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBuiltinText.size));
    report_heap(state, [](Allocator& heap) { return FreshLibrary(nullptr, &heap, nullptr); });
}
BENCHMARK(BM_LoadBuiltin)->UseManualTime();

// The dictionary file through the real file layer: the system platform with
// WINDIR naming a scratch folder (tmpfs when there is one) that holds
// DICO-FR.ZEV with the built-in text's bytes, which pass the digest check.
void BM_LoadFile(benchmark::State& state)
{
    if (suite_folder_exists()) {
        state.SkipWithError("/var/lib/korvelle exists: the file would be looked for there");
        return;
    }
    const std::string& folder = scratch_folder_with_dictionary();
    if (folder.empty()) {
        state.SkipWithError("could not write the scratch dictionary file");
        return;
    }
    WindirSetting windir(folder.c_str());
    {
        FreshLibrary probe(nullptr, nullptr, nullptr);
        LabelQuery query("G09", "75");
        if (query.run(probe.get()) != kOk || query.status != kOk) {
            state.SkipWithError(("the file load reported status " + std::to_string(query.status))
                                    .c_str());
            return;
        }
    }
    FreshLibrary fresh(nullptr, nullptr, nullptr);
    time_first_queries(state, fresh);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBuiltinText.size));
    report_heap(state, [](Allocator& heap) { return FreshLibrary(nullptr, &heap, nullptr); });
}
BENCHMARK(BM_LoadFile)->UseManualTime();

// Generated texts of 1,000 to 60,000 records, read as the built-in text is
// (no file), to show how a load grows with the text.
void BM_LoadGenerated(benchmark::State& state)
{
    static std::map<std::int64_t, std::string> texts;
    std::string& bytes = texts[state.range(0)];
    if (bytes.empty())
        bytes = generated_dictionary(static_cast<std::size_t>(state.range(0)));
    Text text{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    NoFilePlatform platform;
    {
        FreshLibrary probe(&platform, nullptr, &text);
        if (probe.get().ensure_loaded() != kOk) {
            state.SkipWithError("the generated text did not load");
            return;
        }
        std::size_t records = 0;
        const Store& store = probe.get().store();
        for (std::size_t i = 0; i < store.directory_count(); ++i)
            records += store.entry(i).count;
        if (records != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the generated text has the wrong number of records");
            return;
        }
    }
    FreshLibrary fresh(&platform, nullptr, &text);
    time_first_queries(state, fresh, LabelQuery("T0000", "7"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadGenerated)->Arg(1000)->Arg(10000)->Arg(60000)->UseManualTime();

}  // namespace
