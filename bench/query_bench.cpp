// Every call after the first: the queries on a loaded dictionary (the
// built-in text), beside a plain scan of the same codes, the limit of a
// linear scan, and a hash map, what a caller might use instead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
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

// A library loaded with a text of one table of `records` records.
Library& one_table_library(std::size_t records)
{
    struct Loaded {
        explicit Loaded(std::size_t records)
            : bytes(one_table_dictionary(records)),
              text{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
              library(std::make_unique<Library>(&platform, nullptr, &text))
        {
            library->ensure_loaded();
        }
        std::string bytes;
        Text text;
        NoFilePlatform platform;
        std::unique_ptr<Library> library;   // the store is large: on the heap
    };
    static std::map<std::size_t, std::unique_ptr<Loaded>> loaded;
    std::unique_ptr<Loaded>& l = loaded[records];
    if (!l)
        l = std::make_unique<Loaded>(records);
    return *l->library;
}

// One record by position, as a caller lists a table.
struct RecordQuery {
    Result run(Library& library, std::uint32_t position)
    {
        return library.lecture_enregistrement(&status, table, position, code, qualifier1,
                                              qualifier2, &length, label);
    }
    std::uint16_t status = 0, length = 0;
    char table[kLineMax] = "T";
    char code[kLineMax], qualifier1[kLineMax], qualifier2[kLineMax], label[kLineMax];
};

// The first and the last record of a 60,000-record table by position.
void time_position(benchmark::State& state, std::uint32_t position)
{
    Library& library = one_table_library(60000);
    RecordQuery query;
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
    const auto records = static_cast<std::uint32_t>(state.range(0));
    Library& library = one_table_library(records);
    RecordQuery query;
    for (auto _ : state) {
        for (std::uint32_t position = 1; position <= records; ++position) {
            benchmark::DoNotOptimize(query.run(library, position));
            benchmark::DoNotOptimize(query.label);
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_Enumerate)->Arg(15000)->Arg(60000);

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
