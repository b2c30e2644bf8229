// Every call after the first: the queries on a loaded dictionary, beside a
// hash map, what a caller might use instead, and a plain scan of the same
// codes, what a lookup without an index would cost. The queries themselves
// are in queries.h, shared with the Windows builds' timing loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "support.h"

namespace {

using namespace veltorix;
using namespace veltorix::bench;

void time_label(benchmark::State& state, const char* code)
{
    LabelQuery query("G09", code);
    Library& library = builtin_library();
    if (query.run(library) != kOk) {
        state.SkipWithError("G09 code not found");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.run(library));
        benchmark::DoNotOptimize(query.label);
    }
}

void BM_LabelFirst(benchmark::State& state) { time_label(state, "00"); }
BENCHMARK(BM_LabelFirst);

void BM_LabelLast(benchmark::State& state) { time_label(state, "99"); }
BENCHMARK(BM_LabelLast);

// The same lookup in a hash map from code to label.
void BM_LabelHashMap(benchmark::State& state)
{
    HashMapQuery query("99");
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.run());
        benchmark::DoNotOptimize(query.label);
    }
}
BENCHMARK(BM_LabelHashMap);

// A plain loop of strcmp over G09's codes, then the label's copy: what the
// last code's lookup would cost by a linear scan (for information).
void BM_LabelPlainScan(benchmark::State& state)
{
    const DirectoryEntry* entry = builtin_library().store().find_table("G09");
    std::vector<const char*> codes, labels;
    for (const Record* r = entry->first; r != nullptr; r = r->next) {
        codes.push_back(r->code);
        labels.push_back(r->label);
    }
    char code[] = "99";
    char label[kLineMax];
    std::uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(code);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (std::strcmp(codes[i], code) == 0) {
                length = copy_string(label, labels[i]);
                break;
            }
        }
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(label);
    }
}
BENCHMARK(BM_LabelPlainScan);

void BM_Info(benchmark::State& state)
{
    Library& library = builtin_library();
    std::uint16_t status = 0, count = 0, largest = 0;
    char table[kLineMax] = "G09";
    char description[kLineMax];
    char field[kLineMax];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            library.infos_sur_table(&status, table, description, field, &count, &largest));
        benchmark::DoNotOptimize(description);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_Info);

// The first and the last record of a 60,000-record table by position.
void time_position(benchmark::State& state, std::uint32_t position)
{
    Library& library = one_table_library(60000);
    RecordQuery query("T");
    if (query.run(library, position) != kOk) {
        state.SkipWithError("no record at that position");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.run(library, position));
        benchmark::DoNotOptimize(query.label);
    }
}

void BM_PositionFirst(benchmark::State& state) { time_position(state, 1); }
BENCHMARK(BM_PositionFirst);

void BM_PositionLast(benchmark::State& state) { time_position(state, 60000); }
BENCHMARK(BM_PositionLast);

// Reading a table of 15,000 or 60,000 records by positions 1 to N, as a
// caller fills a list from it.
void BM_Enumerate(benchmark::State& state)
{
    const auto records = static_cast<std::size_t>(state.range(0));
    RecordQuery query("T");
    for (auto _ : state) {
        benchmark::DoNotOptimize(enumerate(records, query));
        benchmark::DoNotOptimize(query.label);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}
BENCHMARK(BM_Enumerate)->Arg(15000)->Arg(60000);

// The last code's lookup from several threads at once on one store. Each
// thread has its own buffers; the store and the load state are only read.
void BM_LabelThreads(benchmark::State& state)
{
    Library& library = builtin_library();
    LabelQuery query("G09", "99");
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.run(library));
        benchmark::DoNotOptimize(query.label);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
