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

/// Each equation uses the next link of one chain of intermediates.
System tapped_chain(std::size_t equations)
{
    support::Model m;
    Expression link = m.variable("s");
    m.equation(link - 1);
    for (std::size_t k = 1; k < equations; ++k) {
        link = m.intermediate("w" + std::to_string(k), sin(link));
        m.equation(m.variable("x" + std::to_string(k)) - link);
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

/// The smaller size runs many times and the larger once or twice, so without a warm-up only the larger
/// would pay for the first touch of its memory, and the two would not compare.
void two_sizes(benchmark::internal::Benchmark* family)
{
    family->Arg(10'000)->Arg(100'000)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Decompose, ladder, ladder)->Apply(two_sizes);
BENCHMARK_CAPTURE(Decompose, chain, chain)->Apply(two_sizes);
BENCHMARK_CAPTURE(Decompose, tapped_chain, tapped_chain)->Apply(two_sizes);
BENCHMARK_CAPTURE(EliminateBlocks, ladder, ladder)->Apply(two_sizes);
BENCHMARK_CAPTURE(EliminateBlocks, chain, chain)->Apply(two_sizes);
BENCHMARK_CAPTURE(EliminateBlocks, tapped_chain, tapped_chain)->Apply(two_sizes);

} // namespace
} // namespace mf::core
