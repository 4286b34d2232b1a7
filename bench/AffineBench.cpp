#include "mfxform/frame/AffineSplit.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace mf::core;

/// Splits the equations by constant coefficients and the variables, with fresh analyses each time.
void split_equations(benchmark::State& state, System const& system)
{
    OptionalExpressions const expressions = expressionsOf(system.equations());
    for (auto _ : state) {
        ValueMap values = system.values();
        auto const isConstant = [variability = system_variabilities(values)](Expression const& e) {
            return variability(e) == Variability::Constant;
        };
        auto const isVariable = [&](Expression const& e) {
            return e.asPath() && values.at(e.path()).is<Continuous>();
        };
        benchmark::DoNotOptimize(
            affineSplit(expressions, system.observables(), values, isConstant, isVariable, {}, {}));
    }
}

/// One of the ladder's equations is the sum over all its ground currents.
void AffineSplitOfLadder(benchmark::State& state)
{
    split_equations(state, support::rc_ladder(state.range(0)));
}
BENCHMARK(AffineSplitOfLadder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// Every intermediate holds all three parts, and so makes three pieces.
void AffineSplitOfChain(benchmark::State& state)
{
    support::Model m;
    Expression const x = m.variable("x");
    Expression w = x;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        w = m.intermediate("w" + std::to_string(i), w / 2 + x + sin(x) + 1);
    m.equation(w);
    split_equations(state, m.system());
}
BENCHMARK(AffineSplitOfChain)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
