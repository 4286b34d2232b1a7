/*
 * Times the phasor transform and the drivers around it on a ladder with a sinusoidal source, and
 * the bare transform also on a chain of intermediates. The drivers get a ladder that has been
 * through BasicXform, while the bare transform takes its model without that pass. The models and
 * their preparation stay outside the timing loops.
 */
#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/KorvoXform.hpp"
#include "mfxform/drivers/PhasorXform.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

using namespace support;

Expression const mains = sin(twoPi * 50 * Time());

System ac_ladder(std::size_t equations)
{
    return rc_ladder(equations, mains);
}

System prepared_ac_ladder(std::size_t equations)
{
    // The ladder is written for the Inbound stage, as it still has to pass through BasicXform.
    // That pass is not timed.
    return BasicXform{}(rc_ladder(equations, mains, Stage::Inbound));
}

/// The argument is the number of equations of the model as it was written, ten for each section.
template <class Transform>
void AcLadder(benchmark::State& state, Transform const& transform, System (*generate)(std::size_t))
{
    System const system = generate(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(transform(system));
    // Items are equations, so the rate shown is in equations per second: 5 iterations at 10,000
    // count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void large(benchmark::internal::Benchmark* family)
{
    family->Arg(10'000)->Arg(30'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(AcLadder, PhasorTransform, PhasorTransform({1}, noProvider), ac_ladder)->Apply(large);
BENCHMARK_CAPTURE(AcLadder, FrequencyTimePhasorXform, PhasorXform({0}), prepared_ac_ladder)->Apply(large);
BENCHMARK_CAPTURE(AcLadder, KorvoXform, KorvoXform(), prepared_ac_ladder)->Apply(large);

// With one harmonic the pivoting is always extended, and fills in.
BENCHMARK_CAPTURE(AcLadder, OneHarmonicPhasorXform, PhasorXform({1}), prepared_ac_ladder)
    ->Arg(300)
    ->Arg(900)
    ->Unit(benchmark::kMillisecond);

void PhasorTransformOfIntermediateChain(benchmark::State& state)
{
    System const chain = intermediate_chain(static_cast<std::size_t>(state.range(0)));
    Equation const& equation = chain.equations()[0];
    // Subtracting a sine of time gives the chain a source. The new list holds this one equation,
    // so the chain has to have at least one.
    System const driven = chain.withEquations({equation.withExpression(equation.expression() - sin(Time()))});
    for (auto _ : state)
        benchmark::DoNotOptimize(PhasorTransform({1}, noProvider)(driven));
}
BENCHMARK(PhasorTransformOfIntermediateChain)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mf::core
