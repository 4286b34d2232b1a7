/*
 * Times index reduction on models that it has to change and on models that it has to leave alone.
 * One driver runs the transform and compares the change it reports with the expected one, so a
 * wrong outcome is marked as an error. The benchmarks with a reducible model turn their argument,
 * a count of equations, into a number of copies or links.
 */
#include "mfxform/index_reduction/IndexReductionXform.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "support/Circuits.hpp"
#include "support/HighIndexModels.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace mf::core;

void reduce(benchmark::State& state, System const& system, unsigned word, bool isReducible)
{
    IndexReductionXform const xform(support::noProvider, IndexReductionOptions(word));
    for (auto _ : state) {
        // Fresh for each iteration, so that an outcome left from an earlier one cannot pass for
        // this one's.
        bool changed = false;
        benchmark::DoNotOptimize(xform(system, changed));
        if (changed != isReducible)
            state.SkipWithError("wrong outcome");
    }
}

void equation_counts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

void IndexReductionOfIndexTwoCopies(benchmark::State& state)
{
    // The division drops the remainder: an argument of 10,000 makes 3,333 copies.
    reduce(state, support::nonlinear_index_two(state.range(0) / 3).system(), 6, true);
}
BENCHMARK(IndexReductionOfIndexTwoCopies)->Apply(equation_counts);

void IndexReductionOfPendulumChain(benchmark::State& state)
{
    reduce(state, support::pendulum_chain(state.range(0) / 5).system(), 2, true);
}
BENCHMARK(IndexReductionOfPendulumChain)->Apply(equation_counts);

void IndexReductionOfShuffledPendulumChain(benchmark::State& state)
{
    reduce(state, support::shuffled(support::pendulum_chain(state.range(0) / 5).system()), 2, true);
}
BENCHMARK(IndexReductionOfShuffledPendulumChain)->Apply(equation_counts);

/// Masses geared to one another in a row: the search from each constraint could go back to the first.
void IndexReductionOfRigidShaft(benchmark::State& state)
{
    support::Model m;
    auto [shaft, torque] = m.variables("speed", "torque");
    m.equation(dot(shaft) - torque);
    for (int k = 0; k < state.range(0) / 3; ++k) {
        std::string const n = std::to_string(k);
        auto const [gear, speed, passedOn] = m.variables("gear" + n, "speed" + n, "torque" + n);
        // Each gear adds three unknowns and three equations, so the model stays square. With the
        // first equation and the closing one, an argument of 10,000 gives 3 * 3,333 + 2 = 10,001
        // equations.
        m.equations(gear - sin(shaft), speed - gear, dot(speed) + torque - passedOn);
        // The next gear is driven by this one and takes over the torque it passes on, which links
        // all the masses in one row.
        shaft = gear;
        torque = passedOn;
    }
    m.equation(torque - 1);
    reduce(state, m.system(), 2, true);
}
BENCHMARK(IndexReductionOfRigidShaft)->Apply(equation_counts);

/// What every model of index 1 pays for being looked at.
void IndexReductionOfLadder(benchmark::State& state)
{
    reduce(state, support::rc_ladder(state.range(0)), 5, false);
}
BENCHMARK(IndexReductionOfLadder)->Apply(equation_counts);

void IndexReductionOfShuffledLadder(benchmark::State& state)
{
    reduce(state, support::shuffled(support::rc_ladder(state.range(0))), 5, false);
}
BENCHMARK(IndexReductionOfShuffledLadder)->Apply(equation_counts);

} // namespace
