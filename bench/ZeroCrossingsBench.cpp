/*
 * Times Discontinuity and Regularization on a circuit of diodes and on expressions of growing
 * length. The expressions come from one template that applies a step function again and again, so
 * a new shape needs just a new step. The benchmarks are registered by calls in the initializer of
 * a constant, and not by the library's macros, so that one function can add every shape for either
 * transform.
 */
#include "mfxform/zero_crossings/Discontinuity.hpp"
#include "mfxform/zero_crossings/Regularization.hpp"

#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace support;

/// Two equal sources in parallel feed a ladder of resistors and diodes.
System diode_ladder(std::size_t diodes)
{
    Circuit circuit;
    // Both sources set the same 5 between node 1 and ground, so they agree, but the equations
    // leave open how the current is shared between them.
    for (std::string const name : {"A", "B"})
        circuit.observable(name, circuit.voltageSource(name, 1, Circuit::ground, 5).i,
                           ObservableFlags::Branch, "A");
    for (std::size_t k = 1; k <= diodes; ++k) {
        std::string const number = std::to_string(k);
        circuit.block("Section" + number);
        circuit.observable("R" + number, circuit.resistor("R" + number, k, k + 1, 2).i,
                           ObservableFlags::Branch, "A");
        circuit.diode("D" + number, k + 1, Circuit::ground);
    }
    return circuit.connect();
}

using Step = Expression (*)(Model& m, Expression const& last, Expression const& x, double k);

/// An expression built in `length` steps, beside a redundant equation.
template <Step step>
System grown(std::size_t length)
{
    Model m;
    auto const [x, y, i] = m.variables("x", "y", "i");
    Expression last = x;
    for (std::size_t k = 0; k < length; ++k)
        last = step(m, last, x, static_cast<double>(k));
    // The repeated x - 1 takes the place of an equation for i, so nothing determines i, although
    // it is observed below.
    m.equations(x - 1, x - 1, y - last);
    m.observable("current", i, ObservableFlags::Branch);
    return m.system();
}

Expression named(Model& m, Expression const& e, double k)
{
    // k is a double, so step 3 is named "w3.000000"; the names still differ from step to step.
    return m.intermediate("w" + std::to_string(k), e);
}

Expression linear_chain(Model& m, Expression const& last, Expression const& x, double k)
{
    // The steps give 1.5x, 1.75x, 1.875x and so on towards 2x, so the value stays bounded however
    // long the chain is.
    return named(m, last / 2 + x, k);
}

Expression kinked_chain(Model& m, Expression const& last, Expression const& x, double k)
{
    // Each step has its kink at another place, x = k.
    return named(m, last + abs(x - k), k);
}

Expression switched_chain(Model& m, Expression const& last, Expression const& x, double k)
{
    // The step before is used twice, so written out in full the expression would double each time.
    // Naming every step keeps the model's size in proportion to the length.
    return named(m, last + Conditional(gt(x, k), last, 0), k);
}

Expression nested_sum(Model&, Expression const& last, Expression const& x, double k)
{
    // Nothing is named here, so the expression itself nests as deep as the number of steps.
    return last + abs(x - k);
}

Expression nested_choice(Model&, Expression const& last, Expression const& x, double k)
{
    // The last step is outermost, so the largest k below x wins: with ten steps, x = 2.5 gives 2.
    // If x is not above 0, the innermost x remains.
    return Conditional(gt(x, k), k, last);
}

template <class Transform>
void transform(benchmark::State& state, Transform const& apply, System (*model)(std::size_t))
{
    System const system = model(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(apply(system));
}

template <class Transform>
bool add_benchmarks(std::string const& name)
{
    // Each shape runs at a tenth of the given size and at the full size, so 10,000 gives 1,000 and
    // 10,000.
    auto const add = [&](char const* shape, System (*model)(std::size_t), std::int64_t size) {
        benchmark::RegisterBenchmark((name + "/" + shape).c_str(), transform<Transform>,
                                     Transform(Provider()), model)
            ->Arg(size / 10)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
    };
    add("diode_ladder", diode_ladder, 10'000);
    add("linear_chain", grown<linear_chain>, 100'000);
    add("kinked_chain", grown<kinked_chain>, 100'000);
    add("switched_chain", grown<switched_chain>, 100'000);
    add("nested_sum", grown<nested_sum>, 100'000);
    add("nested_choice", grown<nested_choice>, 100'000);
    return true;
}

// The second call runs because the first returns true; a false there would leave the
// Regularization benchmarks unregistered.
bool const areRegistered =
    add_benchmarks<Discontinuity>("Discontinuity") && add_benchmarks<Regularization>("Regularization");

} // namespace
