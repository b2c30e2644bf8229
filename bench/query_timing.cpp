// The query benchmarks as a plain timing loop, for the builds that have no
// Google Benchmark (the Windows ones, run under Wine by bench/ratios --wine).
// Each benchmark runs in 7 repetitions of enough iterations to last 50 ms;
// the output is the median of each, as Google Benchmark's JSON gives it, so
// that bench/ratios reads both alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "queries.h"

namespace {

using namespace veltorix;
using namespace veltorix::bench;
using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping a result it sees unused.
volatile unsigned sink;

template <class Query>
double median_ns(Query query)
{
    constexpr int kRepetitions = 7;
    constexpr double kRepetitionNs = 50e6;
    std::size_t iterations = 1;
    for (;;) {   // iterations enough for one repetition's time
        Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < iterations; ++i)
            sink = sink + query();
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (ns >= kRepetitionNs / 10 || iterations >= (std::size_t{1} << 30)) {
            iterations = static_cast<std::size_t>(static_cast<double>(iterations) * (kRepetitionNs / ns)) + 1;
            break;
        }
        iterations *= 10;
    }
    std::vector<double> times;
    for (int r = 0; r < kRepetitions; ++r) {
        Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < iterations; ++i)
            sink = sink + query();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                        static_cast<double>(iterations));
    }
    std::sort(times.begin(), times.end());
    return times[kRepetitions / 2];
}

struct Timed {
    const char* name;
    double ns;
};

}  // namespace

int main()
{
    Library& builtin = builtin_library();
    LabelQuery first("G09", "00"), last("G09", "99");
    HashMapQuery map("99");
    RecordQuery by_position("T"), listing("T");
    Library& large = one_table_library(60000);
    one_table_library(15000);

    const Timed timed[] = {
        {"BM_LabelFirst", median_ns([&] { return unsigned(first.run(builtin)); })},
        {"BM_LabelLast", median_ns([&] { return unsigned(last.run(builtin)); })},
        {"BM_LabelHashMap", median_ns([&] { return unsigned(map.run()); })},
        {"BM_PositionFirst", median_ns([&] { return unsigned(by_position.run(large, 1)); })},
        {"BM_PositionLast", median_ns([&] { return unsigned(by_position.run(large, 60000)); })},
        {"BM_Enumerate/15000", median_ns([&] { return unsigned(enumerate(15000, listing)); })},
        {"BM_Enumerate/60000", median_ns([&] { return unsigned(enumerate(60000, listing)); })},
    };
    std::printf("{\"context\": {\"num_cpus\": %u, \"library_build\": \"%d-bit\"},\n"
                " \"benchmarks\": [\n",
                std::thread::hardware_concurrency(), static_cast<int>(8 * sizeof(void*)));
    for (std::size_t i = 0; i < std::size(timed); ++i)
        std::printf("  {\"name\": \"%s_median\", \"run_name\": \"%s\", \"run_type\": \"aggregate\","
                    " \"aggregate_name\": \"median\", \"real_time\": %.3f, \"cpu_time\": %.3f,"
                    " \"time_unit\": \"ns\"}%s\n",
                    timed[i].name, timed[i].name, timed[i].ns, timed[i].ns,
                    i + 1 < std::size(timed) ? "," : "");
    std::printf(" ]}\n");
    return 0;
}
