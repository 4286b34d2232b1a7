// Building and rewriting the equations of a ladder network.

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

void report_per_equation(benchmark::State& state)
{
    using benchmark::Counter;
    state.counters["per equation"] =
        Counter(static_cast<double>(state.range(0)), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/// With its names, values and observables.
void BuildLadder(benchmark::State& state)
{
    for ([[maybe_unused]] auto iteration : state)
        benchmark::DoNotOptimize(support::rc_ladder(state.range(0)));
    report_per_equation(state);
}

/// Every reference changes, so every node is rebuilt.
void RewriteLadder(benchmark::State& state)
{
    System const ladder = support::rc_ladder(state.range(0));
    for ([[maybe_unused]] auto iteration : state) {
        Rewriter scale(Kind::Reference, [](Expression const& e, Rewriter&) { return 2 * e; });
        benchmark::DoNotOptimize(mapEquations(ladder.equations(), scale));
    }
    report_per_equation(state);
}

BENCHMARK(BuildLadder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(RewriteLadder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mf::core
