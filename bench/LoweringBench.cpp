/*
 * Times lowering and assertion transforms one at a time on a model of thermostats, and one of them
 * also on a chain of diamonds. The transforms that prepare the input run once, before the loop,
 * and every iteration starts from their result.
 */
#include "mfxform/asserts/FlushConstantAsserts.hpp"
#include "mfxform/asserts/IntroduceAsserts.hpp"
#include "mfxform/asserts/LowerAssertions.hpp"
#include "mfxform/lowering/IntegTransform.hpp"
#include "mfxform/lowering/LowerDelays.hpp"
#include "mfxform/lowering/LowerDers.hpp"
#include "mfxform/lowering/ReduceDotOrder.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace mf::core;
using support::noProvider;

/// Times a transform on what the earlier ones have made of the thermostats.
template <class Timed, class... Earlier>
void Thermostats(benchmark::State& state)
{
    // The fold below replaces the system from left to right. For FlushConstantAsserts,
    // LowerAssertions runs first, then IntegTransform on its result, and the timed transform sees
    // what both have made. With no earlier transforms the system stays as it was built.
    System system = support::thermostats(state.range(0));
    ((system = Earlier{noProvider}(system)), ...);
    for (auto _ : state)
        benchmark::DoNotOptimize(Timed{noProvider}(system));
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
}

// The names give just the timed transform, not the ones that prepare its input.
BENCHMARK(Thermostats<LowerAssertions>)->Name("LowerAssertionsOfThermostats")->Apply(sizes);
BENCHMARK(Thermostats<LowerDers, LowerAssertions>)->Name("LowerDersOfThermostats")->Apply(sizes);
BENCHMARK(Thermostats<ReduceDotOrder, LowerDers>)->Name("ReduceDotOrderOfThermostats")->Apply(sizes);
BENCHMARK(Thermostats<IntegTransform, LowerDers>)->Name("IntegTransformOfThermostats")->Apply(sizes);
BENCHMARK(Thermostats<FlushConstantAsserts, LowerAssertions, IntegTransform>)
    ->Name("FlushConstantAssertsOfThermostats")
    ->Apply(sizes);
BENCHMARK(Thermostats<LowerDelays, IntegTransform>)->Name("LowerDelaysOfThermostats")->Apply(sizes);
BENCHMARK(Thermostats<IntroduceAsserts, LowerAssertions, LowerDers, IntegTransform, LowerDelays>)
    ->Name("IntroduceAssertsOfThermostats")
    ->Apply(sizes);

void LowerDersOfDiamondChain(benchmark::State& state)
{
    // Here LowerDers gets the model as it was built, whereas on the thermostats LowerAssertions
    // runs before it.
    System const system = support::diamond_chain(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LowerDers{noProvider}(system));
}
BENCHMARK(LowerDersOfDiamondChain)->Apply(sizes);

} // namespace
