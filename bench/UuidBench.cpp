// Making random identifiers: one alone, and the 5,000 a large bookmark
// import needs.

#include "foundation/Uuid.hpp"

#include <benchmark/benchmark.h>

using namespace norvale;

namespace {

void oneIdentifier(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Uuid::random());
}
BENCHMARK(oneIdentifier);

void fiveThousandIdentifiers(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 5000; ++i) benchmark::DoNotOptimize(Uuid::random());
}
BENCHMARK(fiveThousandIdentifiers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
