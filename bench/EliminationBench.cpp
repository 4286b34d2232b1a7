/*
 * Times three elimination transforms through one template, on a ladder, in order or shuffled, and
 * on a small system of long vectors. Each iteration makes the transform afresh and runs it on the
 * same unchanged system, and the number of equations left is reported beside the time.
 */
#include "mfxform/elimination/EliminateLinearEquations.hpp"
#include "mfxform/elimination/EqualVarElim.hpp"
#include "mfxform/elimination/OutputVarElim.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

using namespace support;

template <class Transform>
void eliminate(benchmark::State& state, System const& system)
{
    // The counter uses the result, so the compiler cannot drop the transform as work without
    // effect.
    for (auto _ : state)
        state.counters["left"] = static_cast<double>(Transform(noProvider)(system).equations().size());
}

template <class Transform>
void EliminateInLadder(benchmark::State& state)
{
    System const ladder = rc_ladder(static_cast<std::size_t>(state.range(0)));
    // The second argument is 0 or 1. The shuffling is done before the timing loop starts.
    eliminate<Transform>(state, state.range(1) ? shuffled(ladder) : ladder);
}

template <class Transform>
void EliminateInVector(benchmark::State& state)
{
    Model m;
    Expression const initial = zeros(static_cast<std::size_t>(state.range(0)));
    Expression const v = m.variable("v", initial);
    Expression const i = m.variable("i", initial);
    Expression const total = m.variable("total");
    // There are three equations whatever the argument is: it sets the length of v and i, not the
    // number of equations.
    m.equations(dot(v) - i, v + 2 * i, total - scalar_index_of(Accum(accum::Id::Sum, v), 0));
    eliminate<Transform>(state, m.system());
}

void ladders(benchmark::internal::Benchmark* runs)
{
    runs->ArgNames({"equations", "shuffled"})->ArgsProduct({{10'000, 100'000}, {0, 1}});
    runs->Unit(benchmark::kMillisecond);
}

void vectors(benchmark::internal::Benchmark* runs)
{
    runs->Arg(10'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(EliminateInLadder<EqualVarElim>)->Apply(ladders);
BENCHMARK(EliminateInLadder<OutputVarElim>)->Apply(ladders);
BENCHMARK(EliminateInLadder<EliminateLinearEquations>)->Apply(ladders);
BENCHMARK(EliminateInVector<EqualVarElim>)->Apply(vectors);
BENCHMARK(EliminateInVector<OutputVarElim>)->Apply(vectors);
BENCHMARK(EliminateInVector<EliminateLinearEquations>)->Apply(vectors);

} // namespace
} // namespace mf::core
