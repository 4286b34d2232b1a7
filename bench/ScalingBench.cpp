/*
 * Times Jacobian scaling and the Irhc transform on ladders of different make. The generators are
 * plain functions of a size, handed to one of two drivers. The first driver times the scaling
 * itself, and the second scales the model once before its loop and then times Irhc on the scaled
 * system.
 */
#include "mfxform/scaling/ApplyJacobianScaling.hpp"
#include "mfxform/scaling/Irhc.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

using namespace support;

System component_ladder(std::size_t equations)
{
    return rc_ladder(equations);
}

/// The ladder as elimination leaves it: a voltage and a current for each section.
System eliminated_ladder(std::size_t equations)
{
    Model m;
    Expression before = 1.0;
    Expression current = m.variable("i0");
    // Each section brings two equations, so 10,000 equations make 5,000 sections, with the
    // unknowns v1 to v5000 and i0 to i4999. An odd argument is rounded down.
    for (std::size_t k = 1; k <= equations / 2; ++k) {
        Expression const voltage = m.variable("v" + std::to_string(k));
        // Nothing follows the last section, so its onward current is the constant 0. A variable
        // there would be one unknown more than there are equations.
        Expression const onward = k < equations / 2 ? m.variable("i" + std::to_string(k)) : 0.0;
        m.equations(before - voltage - 2 * current, 0.5 * dot(voltage) - (current - onward));
        before = voltage;
        current = onward;
    }
    return m.system();
}

/// A ladder with two capacitors, and so one hidden constraint, in each section.
System capacitor_pairs(std::size_t pairs)
{
    Circuit circuit;
    circuit.voltageSource("V", 1, Circuit::ground, 1.0);
    for (std::size_t k = 1; k <= pairs; ++k) {
        circuit.resistor("R" + std::to_string(k), k, k + 1, 2.0);
        // Both capacitors lie between the same node and ground, so their voltages are bound to be
        // equal and only one of the two can be chosen freely.
        circuit.capacitor("A" + std::to_string(k), k + 1, Circuit::ground, 1.0);
        circuit.capacitor("B" + std::to_string(k), k + 1, Circuit::ground, 2.0);
    }
    return circuit.connect();
}

using Generator = System (*)(std::size_t);

void JacobianScaling(benchmark::State& state, Generator generate)
{
    SystemBundle const bundle(generate(static_cast<std::size_t>(state.range(0))));
    SystemBundleTransformContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyJacobianScaling{noProvider}(bundle, context));
}

void ExplicitForm(benchmark::State& state, Generator generate)
{
    System const scaled =
        ApplyJacobianScaling{noProvider}(generate(static_cast<std::size_t>(state.range(0))));
    SystemBundleTransformContext context;
    bool changed = false;
    // Wrapping the system in a bundle is part of the timed work here, unlike in JacobianScaling,
    // where the bundle is made beforehand.
    for (auto _ : state)
        benchmark::DoNotOptimize(Irhc{noProvider}(SystemBundle(scaled), context, changed));
    state.counters["changed"] = changed;
}

void ladder_sizes(benchmark::internal::Benchmark* family)
{
    family->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(JacobianScaling, EliminatedLadder, eliminated_ladder)->Apply(ladder_sizes);
BENCHMARK_CAPTURE(JacobianScaling, ComponentLadder, component_ladder)->Apply(ladder_sizes);
BENCHMARK_CAPTURE(ExplicitForm, EliminatedLadder, eliminated_ladder)->Apply(ladder_sizes);
BENCHMARK_CAPTURE(ExplicitForm, ComponentLadder, component_ladder)->Apply(ladder_sizes);
// The argument counts pairs of capacitors here, not equations, which is why the sizes are smaller
// than for the other ladders.
BENCHMARK_CAPTURE(ExplicitForm, CapacitorPairs, capacitor_pairs)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mf::core
