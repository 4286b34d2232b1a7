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

void AffineSplitOfChain(benchmark::State& state)
{
    split_equations(state, support::intermediate_chain(state.range(0)));
}
BENCHMARK(AffineSplitOfChain)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
