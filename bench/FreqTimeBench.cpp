/*
 * Times PhasorBasic on bundles driven by one sinusoidal source, either a flat ladder or a row of
 * instances of a single class. A generator makes the bundle before the loop, and the iterations
 * then share that bundle and one context.
 */
#include "mfxform/freqtime/PhasorBasic.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

using namespace support;

// A sine with 50 periods in each unit of time.
Expression const mains = sin(twoPi * 50 * Time());

SystemBundle ac_ladder(std::size_t equations)
{
    return SystemBundle(rc_ladder(equations, mains));
}

/// The marks have to pass through one instance after the other.
SystemBundle chain_of_instances(std::size_t instances)
{
    Model section, m;
    Expression const in = section.variable("in", 0, {MFFlagStrings::interfaceFlag()});
    Expression const out = section.variable("out", 0, {MFFlagStrings::interfaceFlag()});
    section.equation(dot(out) + out - in);
    m.defineClass("Section", section);
    Expression before = mains;
    for (std::size_t k = 0; k < instances; ++k) {
        Instance const next = m.instance("s" + std::to_string(k), "Section");
        // Ties each input to the output before it, and the first to the source: s0.in = mains,
        // s1.in = s0.out, and so on.
        m.equation(next["in"] - before);
        before = next["out"];
    }
    return m.bundle();
}

void FrequencyTime(benchmark::State& state, SystemBundle (*generate)(std::size_t))
{
    // The argument counts equations for the ladder but instances for the chain.
    SystemBundle const bundle = generate(static_cast<std::size_t>(state.range(0)));
    SystemBundleTransformContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(PhasorBasic{noProvider}(bundle, context));
}

void three_sizes(benchmark::internal::Benchmark* family)
{
    family->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(FrequencyTime, ac_ladder, ac_ladder)->Apply(three_sizes);
BENCHMARK_CAPTURE(FrequencyTime, chain_of_instances, chain_of_instances)->Apply(three_sizes);

} // namespace
} // namespace mf::core
