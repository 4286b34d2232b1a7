/*
 * Builds the benchmark models and lists them with their sizes. Each builder defined here turns one
 * number into a complete System, by way of either a Circuit, closed by connect(), or a Model,
 * closed by system(), and starts afresh on each call. workloads() pairs builders with names and
 * sizes; whether a size counts sections, levels, elements or equations is up to the builder.
 */
#include "Models.hpp"

#include "support/Circuits.hpp"

namespace bench {
namespace {

using namespace support;

/// A ladder in which `section` puts more beside each capacitor.
System ladder_with(std::size_t sections,
                   FunctionRef<void(Circuit&, std::string const&, Circuit::Node)> section)
{
    Circuit circuit(Stage::Inbound);
    circuit.voltageSource("V", 1, Circuit::ground, 1);
    // Resistor k leads from node k to node k + 1, where the capacitor and the extra part hang. Two
    // sections thus use nodes 1 to 3, with capacitors at 2 and 3.
    for (std::size_t k = 1; k <= sections; ++k) {
        std::string const number = std::to_string(k);
        circuit.resistor("R" + number, k, k + 1, 2);
        circuit.capacitor("C" + number, k + 1, Circuit::ground, 1);
        section(circuit, number, k + 1);
    }
    return circuit.connect();
}

System diode_ladder(std::size_t diodes)
{
    return ladder_with(diodes, [](Circuit& c, auto const& number, auto node) {
        c.diode("D" + number, node, Circuit::ground);
    });
}

// Both capacitors of a section lie across the same two nodes. Their voltages must agree, so only
// one of the two can be a free state.
System capacitor_pairs(std::size_t pairs)
{
    return ladder_with(pairs, [](Circuit& c, auto const& number, auto node) {
        c.capacitor("P" + number, node, Circuit::ground, 2);
    });
}

/// y = x_1 + ... + x_n, nested to the left, over n decaying states.
System nested_sum(std::size_t terms)
{
    Model m;
    Expression sum = 0;
    for (std::size_t k = 0; k < terms; ++k) {
        Expression const x = m.variable("x" + std::to_string(k), 1.0);
        m.equation(der(x) + x);
        sum = sum + x;
    }
    m.equation(m.variable("y") - sum);
    m.observable("y", ref("y"));
    return m.system();
}

System shared_levels(std::size_t levels)
{
    Model m;
    Expression const x = m.variable("x", 1.0);
    Expression e = x + abs(x);
    // Each level uses e twice. A walk that follows every use, rather than each shared node once,
    // would meet x + abs(x) 2^60 times at 60 levels.
    for (std::size_t level = 0; level < levels; ++level)
        e = (e + sin(e)) / 2;
    m.equation(der(x) + e);
    return m.system();
}

/// abs and max nested `depth` deep in one derivative, each level a jump of its own.
System nested_extremes(std::size_t depth)
{
    Model m;
    Expression const x = m.variable("x", 1.0);
    Expression e = x;
    // Depth 2 gives max(abs(x - 1), x / 2). The divisor grows with the level, so no two max levels
    // compare against the same line.
    for (std::size_t level = 0; level < depth; ++level)
        e = level % 2 == 0 ? abs(e - 1) : max(e, x / static_cast<double>(level + 1));
    m.equation(der(x) + e);
    return m.system();
}

System vector_state(std::size_t elements)
{
    Model m;
    auto const vector = [&](char const* name) { return m.variable(name, zeros(elements)); };
    Expression const x = vector("x");
    Expression const alias = vector("alias");
    Expression const flow = vector("flow");
    // Element by element, alias = 2x and flow = 3x, which leaves der(x) = 1 - 3x.
    m.equations(der(x) + flow - 1, alias - 2 * x, flow - alias - x);
    return m.system();
}

System index_two_copies(std::size_t equations)
{
    Model m;
    // The division rounds down: 10'000 gives 3'333 blocks and 9'999 equations. In each block y =
    // x^3 ties the two differentiated variables together, and z follows only once that constraint
    // is differentiated.
    for (std::size_t k = 0; k < equations / 3; ++k) {
        std::string const block = "B" + std::to_string(k);
        auto const [x, y, z] = m.variables(block + ".x", block + ".y", block + ".z");
        m.equations(der(x) - z, der(y) + y + z, y - pow(x, 3));
    }
    return m.system();
}

} // namespace

std::vector<Workload> workloads()
{
    // The fields are positional, so "index 2" needs its empty list of huge sizes to reach the
    // index reduction word, 6 instead of the default 5.
    return {
        {"ladder",
         [](std::size_t n) { return rc_ladder(n, 1.0, Stage::Inbound); },
         {100, 10'000, 100'000},
         {1'000'000}},
        {"shuffled ladder",
         [](std::size_t n) { return shuffled(rc_ladder(n, 1.0, Stage::Inbound)); },
         {10'000, 100'000},
         {1'000'000}},
        {"diode ladder", diode_ladder, {1'000, 10'000}},
        {"capacitor pairs", capacitor_pairs, {1'000, 10'000}},
        {"thermostats", thermostats, {1'000, 10'000}},
        {"index 2", index_two_copies, {10'000, 100'000}, {}, 6},
        {"intermediate chain",
         [](std::size_t n) { return intermediate_chain(n, Stage::Inbound); },
         {10'000, 100'000}},
        {"diamond chain", diamond_chain, {100, 1'000}},
        {"nested sum", nested_sum, {10'000, 100'000}},
        {"shared levels", shared_levels, {60}},
        {"nested extremes", nested_extremes, {100, 1'000}},
        {"vector state", vector_state, {1'000, 10'000}},
    };
}

} // namespace bench
