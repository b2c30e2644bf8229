// Every call after the first: the queries on a loaded dictionary (the
// built-in text), beside a plain scan of the same codes, the limit of a
// linear scan, and a hash map, what a caller might use instead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "support.h"

namespace {

using namespace veltorix;
using namespace veltorix::bench;

// One instance loaded with the built-in text, shared by every query.
Library& loaded_library()
{
    static NoFilePlatform platform;
    static Library library(&platform);
    static bool loaded = library.ensure_loaded() == kOk;
    (void)loaded;
    return library;
}

void time_label(benchmark::State& state, const char* code)
{
    LabelQuery query("G09", code);
    Library& library = loaded_library();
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

// The codes and labels of G09's records, in text order.
struct Codes {
    std::vector<const char*> codes;
    std::vector<const char*> labels;
};

const Codes& g09_codes()
{
    static const Codes codes = [] {
        Codes c;
        const DirectoryEntry* entry = loaded_library().store().find_table("G09");
        const Record* record = entry->first;
        for (std::size_t n = 0; n < entry->count; ++n, record = record->next) {
            c.codes.push_back(record->code);
            c.labels.push_back(record->label);
        }
        return c;
    }();
    return codes;
}

// A plain loop of strcmp over the same codes (those of the store), then the
// label's copy: what the last code's lookup cannot beat.
void BM_LabelPlainScan(benchmark::State& state)
{
    const Codes& g09 = g09_codes();
    const char* const* codes = g09.codes.data();
    const char* const* labels = g09.labels.data();
    std::size_t count = g09.codes.size();
    char code[] = "99";
    char label[kLineMax];
    std::uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(code);
        for (std::size_t i = 0; i < count; ++i) {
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

// The same lookup in a hash map from code to label.
void BM_LabelHashMap(benchmark::State& state)
{
    const Codes& g09 = g09_codes();
    std::unordered_map<std::string, const char*> map;
    for (std::size_t i = 0; i < g09.codes.size(); ++i)
        map.emplace(g09.codes[i], g09.labels[i]);
    char code[] = "99";
    char label[kLineMax];
    std::uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(code);
        auto it = map.find(std::string(code));
        if (it != map.end())
            length = copy_string(label, it->second);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(label);
    }
}
BENCHMARK(BM_LabelHashMap);

void BM_Info(benchmark::State& state)
{
    Library& library = loaded_library();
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

// Reading G00 by positions 1 to 136, as a caller lists a table: each call
// walks the chain from the first record.
void BM_EnumerateG00(benchmark::State& state)
{
    Library& library = loaded_library();
    std::uint16_t status = 0, length = 0;
    char table[kLineMax] = "G00";
    char code[kLineMax], qualifier1[kLineMax], qualifier2[kLineMax], label[kLineMax];
    for (auto _ : state) {
        for (std::uint32_t position = 1; position <= 136; ++position) {
            benchmark::DoNotOptimize(library.lecture_enregistrement(
                &status, table, position, code, qualifier1, qualifier2, &length, label));
            benchmark::DoNotOptimize(label);
        }
    }
    state.SetItemsProcessed(state.iterations() * 136);
}
BENCHMARK(BM_EnumerateG00);

// The last code's lookup from several threads at once on one store. Each
// thread has its own buffers; the store and the load state are only read.
void BM_LabelThreads(benchmark::State& state)
{
    Library& library = loaded_library();
    LabelQuery query("G09", "99");
    for (auto _ : state) {
        benchmark::DoNotOptimize(query.run(library));
        benchmark::DoNotOptimize(query.label);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
