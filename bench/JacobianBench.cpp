/*
 * Times the making of a numeric Jacobian: a Linearizer is set up for the variables, its builder
 * takes one row for each equation, and the matrix is made from these rows. The list of variables
 * is made once, while the types, the linearizer and the builder are made anew in each iteration.
 */
#include "mfxform/frame/Linearizer.hpp"
#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace mf::core {
namespace {

using namespace support;

/// From the system to the matrix, by every variable and its Dot.
void numeric_jacobian(benchmark::State& state, System const& system)
{
    Vars variables;
    // A variable and its derivative stand side by side, so n continuous values give 2n entries in
    // the list. Values of other kinds are passed over.
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>())
            variables.insert(variables.end(), {Var(path), Var(path, 1)});

    for (auto _ : state) {
        Linearizer const linear(system, system.values(), "partial", {variables},
                                system_types(system, noProvider));
        JacobianBuilder rows = linear.builder();
        for (Equation const& equation : system.equations())
            rows.row(equation.expression());
        state.counters["entries"] = static_cast<double>(linear.constantsOrOnes(rows, variables).nnz());
    }
}

void JacobianOfLadder(benchmark::State& state)
{
    numeric_jacobian(state, rc_ladder(static_cast<std::size_t>(state.range(0))));
}

void JacobianOfVector(benchmark::State& state)
{
    Model m;
    Expression const v = m.variable("v", zeros(static_cast<std::size_t>(state.range(0))));
    // One equation, however long v is.
    m.equation(dot(v) + v * sin(v));
    numeric_jacobian(state, m.system());
}

BENCHMARK(JacobianOfLadder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(JacobianOfVector)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mf::core
