/*
 * Builds electrical networks and a few synthetic systems of adjustable size. Every component goes
 * through `component`, which adds its variables and its three equations and records two pins;
 * `connect` then turns the recorded pins into node equations. Each component brings five unknowns,
 * and its two pins account for the two equations still needed, so the finished system is square.
 */
#include "support/Circuits.hpp"

namespace support {
namespace {

Expression derivative(Expression const& x, Stage stage)
{
    return stage == Stage::Inbound ? der(x) : dot(x);
}

} // namespace

Circuit::Branch Circuit::component(std::string const& name, Node p, Node n, Law const& law, State state,
                                   double initial)
{
    // Only the quantity whose role equals `state` gets the initial value and the high priority.
    // State::None matches neither, as in a resistor.
    auto const quantity = [&](char const* tail, State role) {
        return role == state ? variable(name + tail, initial, {}, Priority::High) : variable(name + tail);
    };
    Expression const v = quantity(".v", State::Voltage);
    Expression const i = quantity(".i", State::Current);
    auto const [pv, nv, ni] = variables(name + ".pv", name + ".nv", name + ".ni");
    equations(v - (pv - nv), i + ni, law(v, i));
    observable(name + ".v", v, {}, "V");
    observable(name + ".i", i, {}, "A");
    // A pin's current counts as flowing into the component, so the negative pin is stored with ni,
    // which i + ni = 0 makes equal to -i.
    mPins[p].push_back({pv, i});
    mPins[n].push_back({nv, ni});
    return {v, i};
}

Circuit::Branch Circuit::resistor(std::string const& name, Node p, Node n, Expression const& ohms)
{
    return component(name, p, n, [&](auto const& v, auto const& i) { return v - ohms * i; });
}

Circuit::Branch Circuit::capacitor(std::string const& name, Node p, Node n, Expression const& farads,
                                   double initialVolts)
{
    auto const law = [&](auto const& v, auto const& i) { return farads * derivative(v, mStage) - i; };
    return component(name, p, n, law, State::Voltage, initialVolts);
}

Circuit::Branch Circuit::inductor(std::string const& name, Node p, Node n, Expression const& henries,
                                  double initialAmperes)
{
    auto const law = [&](auto const& v, auto const& i) { return henries * derivative(i, mStage) - v; };
    return component(name, p, n, law, State::Current, initialAmperes);
}

Circuit::Branch Circuit::voltageSource(std::string const& name, Node p, Node n, Expression const& volts)
{
    return component(name, p, n, [&](auto const& v, auto const&) { return v - volts; });
}

Circuit::Branch Circuit::currentSource(std::string const& name, Node p, Node n, Expression const& amperes)
{
    // With 6 amperes i is -6, so the source feeds 6 into the node at its positive pin.
    return component(name, p, n, [&](auto const&, auto const& i) { return i + amperes; });
}

Circuit::Branch Circuit::diode(std::string const& name, Node p, Node n, double onOhms, double offOhms)
{
    return component(name, p, n, [&](auto const& v, auto const& i) {
        // Both branches give zero current at v = 0, so the characteristic has a kink there but no
        // jump. With the default resistances, 1 volt drives 1000 amperes forward and -1 volt only
        // -1e-6.
        return i - Conditional(gt(v, 0), v / onOhms, v / offOhms);
    });
}

System Circuit::connect()
{
    auto const [potential, current] = variables("ground.v", "ground.i");
    equation(potential);
    // Ground goes to the front, so the other pins at this node are equated directly to the
    // potential that was just set to zero. Its current is free and takes up whatever the balance
    // requires.
    mPins[ground].insert(mPins[ground].begin(), {potential, current});

    for (auto const& [node, pins] : mPins) {
        Expressions currents;
        for (Branch const& pin : pins) {
            // The first pin is the reference and gets no potential equation. A node with k pins
            // thus yields k - 1 of these and one current balance, k in all.
            if (!currents.empty())
                equation(pin.v - pins.front().v, {MFFlagStrings::kvlFlag()});
            currents.push_back(pin.i);
        }
        equation(sum_of(currents), {MFFlagStrings::nodalFlag()});
    }
    return system();
}

System rc_ladder(std::size_t equations, Expression const& source, Stage stage)
{
    Circuit circuit(stage);
    circuit.voltageSource("V", 1, Circuit::ground, source);
    // The division rounds down: 100 gives ten sections, and anything below 10 gives none. The
    // source and the ground add seven equations on top.
    for (std::size_t k = 1; k <= equations / 10; ++k) {
        circuit.resistor("R" + std::to_string(k), k, k + 1, 2.0);
        circuit.capacitor("C" + std::to_string(k), k + 1, Circuit::ground, 0.5);
    }
    return circuit.connect();
}

System intermediate_chain(std::size_t length, Stage stage)
{
    Model m;
    Expression const x = m.variable("x", 1.0);
    Expression w = x;
    // For a length of 2 this gives w1 = 1.5x and w2 = 1.75x, so the factor stays below 2 however
    // long the chain is.
    for (std::size_t k = 1; k <= length; ++k)
        w = m.intermediate("w" + std::to_string(k), w / 2 + x);
    m.equation(derivative(x, stage) + w);
    return m.system();
}

System diamond_chain(std::size_t length)
{
    Model m;
    Expression const x = m.variable("x");
    Expression older = m.input("u"), newer = x;
    // The new intermediate is built from both predecessors before std::exchange stores it in
    // `newer` and hands the previous one to `older`. As each is used by the next two, the number
    // of paths through the chain grows like the Fibonacci numbers.
    for (std::size_t k = 0; k < length; ++k)
        older = std::exchange(newer, m.intermediate("m" + std::to_string(k), (newer + older) / 2));
    m.equation(der(newer) + x);
    return m.system();
}

System thermostats(std::size_t count)
{
    Model m;
    Expression const outside = m.input("outside"), capacity = m.parameter("capacity");
    for (std::size_t i = 0; i < count; ++i) {
        std::string const room = "Room" + std::to_string(i);
        m.block(room);
        Expression const t = m.variable(room + ".T", 20), heat = m.variable(room + ".heat");
        Expression const sensed = m.variable(room + ".sensed", 20), used = m.variable(room + ".used");
        Expression const on = m.discrete(room + ".on", 1);
        Expression const reading = m.intermediate(room + ".reading", sqrt(t * t + 0.01));
        // The radiator equation is critically damped, since its characteristic polynomial is (s +
        // 1)^2, and `heat` settles at 30 while `on` is 1 and at 0 otherwise.
        m.equations(der(t) - (heat + outside - Assertion(t, {model_assert(gt(t, -273))})) / capacity,
                    der(heat, 2) + 2 * der(heat) + heat - 30 * on,
                    sensed - Delay(Tag(reading, NoImplicitAsserts()), 0.1, 20), used - Integ(heat, 1));
        // Each Edge reacts to the moment of crossing. Between 18 and 22 neither condition becomes
        // true, so `on` keeps its value and the heating does not chatter around one threshold.
        m.event(when(Edge(gt(sensed, 22)), {on - Last(0)}, {}, when(Edge(lt(sensed, 18)), {on - Last(1)})));
    }
    return m.system();
}

} // namespace support
