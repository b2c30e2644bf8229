// The FHIR view of a large table: the CodeSystem built from a loaded
// dictionary (fhir/terminology.h), alone (/0) and with its resource written
// (/1), for a table of 16,384 and of 65,535 records, with distinct codes or
// one code and distinct qualifiers. One pass over the table: the larger
// takes at most 5 times the smaller (bench/ratios).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "dictionary/library.h"
#include "fhir/terminology.h"
#include "support/fakes.h"

namespace {

using namespace veltorix;

// A dictionary of one table T1 of `records` records: codes C0, C1, ...; or
// one code with qualifiers "1" and Q0, Q1, ... (the second qualifier).
std::string large_table(int records, bool one_code)
{
    std::string lines;
    lines.reserve(static_cast<std::size_t>(records) * 40);
    for (int i = 0; i < records; ++i) {
        std::string n = std::to_string(i);
        lines += one_code ? test::line("T1", "C", "Libell\xE9 " + n, "1", "Q" + n)
                          : test::line("T1", "C" + n, "Libell\xE9 " + n);
    }
    return test::small_dictionary("T1", lines);
}

void BM_FhirView(benchmark::State& state, bool one_code)
{
    test::LibraryOnText t(large_table(static_cast<int>(state.range(0)), one_code));
    // The text is the instance's built-in one.
    if (t.library.ensure_loaded() != kOk) {
        state.SkipWithError("the generated dictionary cannot be loaded");
        return;
    }
    for (auto _ : state) {
        fhir::Terminology terminology;
        fhir::Error error;
        if (!fhir::Terminology::build(t.library, {}, terminology, error)) {
            state.SkipWithError(error.text().c_str());
            return;
        }
        if (state.range(1) != 0)
            benchmark::DoNotOptimize(terminology.code_systems()[0].resource().dump());
    }
}

BENCHMARK_CAPTURE(BM_FhirView, distinct, false)->Args({16384, 0})->Args({65535, 0})->Args({16384, 1})->Args({65535, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FhirView, one_code, true)->Args({16384, 0})->Args({65535, 0})->Args({16384, 1})->Args({65535, 1})->Unit(benchmark::kMillisecond);

}  // namespace
