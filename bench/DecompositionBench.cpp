// Block decomposition of a ladder network, and of a chain in which each equation needs the one before.

#include "mfxform/dm/DMDecompose.hpp"
#include "mfxform/dm/DMEliminate.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

System ladder(std::size_t equations)
{
    return support::rc_ladder(equations);
}

System chain(std::size_t equations)
{
    support::Model m;
    Expression previous = Time();
    for (std::size_t k = 0; k < equations; ++k) {
        Expression const x = m.variable("x" + std::to_string(k));
        m.equation(2 * x - std::exchange(previous, x) - 1);
    }
    return m.system();
}

void Decompose(benchmark::State& state, System (*model)(std::size_t))
{
    System const system = model(state.range(0));
    for ([[maybe_unused]] auto iteration : state)
        benchmark::DoNotOptimize(DMDecompose(system, {})());
}

void EliminateBlocks(benchmark::State& state, System (*model)(std::size_t))
{
    System const system = model(state.range(0));
    for ([[maybe_unused]] auto iteration : state)
        benchmark::DoNotOptimize(DMEliminate({})(system));
}

BENCHMARK_CAPTURE(Decompose, ladder, ladder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompose, chain, chain)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EliminateBlocks, ladder, ladder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EliminateBlocks, chain, chain)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mf::core
