#include "fuzz/PhysicalModels.hpp"

#include "support/Circuits.hpp"
#include "support/Random.hpp"

#include <cmath>
#include <optional>

namespace support {
namespace {

/// Each node has a loss to ground and at most one store, and a source of potential lies behind a loss
/// of its own. That keeps the index at 1 whatever else is connected, until the elements of a higher
/// index are added last, from a stream of their own: a model without them is what it was before they
/// existed.
class Composer {
public:
    Composer(std::uint64_t seed, bool mayRaiseIndex)
        : mRandom(seed),
          mIsSmooth(mRandom.oneIn(3)),
          mHigh(seed + highIndexStream),
          mRaisesIndex(mayRaiseIndex && mHigh.oneIn(3))
    {
    }

    PhysicalModel compose()
    {
        Nodes const electricalNodes = network(&Composer::electrical);
        Nodes const mechanicalNodes = mRandom.oneIn(2) ? network(&Composer::mechanical) : Nodes{};
        if (mRandom.oneIn(2))
            network(&Composer::thermal);
        for (std::size_t count = mRandom.below(5); count > 0; --count)
            signalBlock();
        for (std::size_t count = mRaisesIndex ? 1 + mHigh.below(2) : 0; count > 0; --count)
            highIndexElement(electricalNodes, mechanicalNodes);
        mCircuit.block("Model/Connections");
        mCircuit.connect();
        return {mCircuit.bundle(), mScenario, mIsSmooth, mRaisesIndex};
    }

private:
    using Node = Circuit::Node;
    using Domain = void (Composer::*)(Node, Node);

    /// Far from the offsets of the other streams that a seed starts.
    static constexpr std::uint64_t highIndexStream = std::uint64_t{1} << 40;

    /// The nodes of one network, from `first` to before `end`.
    struct Nodes {
        Node first = 0;
        Node end = 0;
    };

    std::string open(std::string const& kind)
    {
        mBlock = kind + std::to_string(mBlockCount++);
        mCircuit.block("Model/" + mBlock);
        return mBlock;
    }

    std::string member(std::string const& name)
    {
        return mBlock + '.' + name + std::to_string(mMemberCount++);
    }

    Expression coefficient() { return coefficient(mRandom); }

    /// A positive coefficient, in one of the forms that a model can give it.
    Expression coefficient(Random& random)
    {
        double const number = static_cast<double>(2 + random.below(7)) / 4;
        switch (random.below(8)) {
        case 0: return mCircuit.constant(member("k"), number);
        case 1: return mCircuit.intermediate(member("k"), sqrt(Expression(number)));
        case 2: return parameter(number);
        case 3: {
            Expression const half = parameter(number / 2);
            return mCircuit.derived(member("k"), 2 * half);
        }
        default: return number;
        }
    }

    Expression parameter(double number)
    {
        std::string const name = member("p");
        mScenario.parameters[name] = Constant(number);
        return mCircuit.parameter(name);
    }

    Expression excitation()
    {
        if (!mSignals.empty() && mRandom.oneIn(3))
            return tanh(signal());
        switch (mRandom.below(3)) {
        case 0: return coefficient();
        case 1: return sin(coefficient() * Time());
        default: {
            std::string const name = member("u");
            mScenario.inputs[name] = [](double t) { return std::cos(3 * t); };
            return mCircuit.input(name);
        }
        }
    }

    /// Something measured earlier.
    Expression signal() { return mRandom.pick(mSignals); }

    /// Later networks and blocks read earlier ones, never the other way round: no algebraic loop arises.
    Nodes network(Domain connect)
    {
        Node const first = mNodeCount;
        for (std::size_t count = 1 + mRandom.below(3); count > 0; --count) {
            Node const node = mNodeCount++;
            std::string const loss = open("Loss");
            mMeasured.push_back(mCircuit.resistor(loss, node, Circuit::ground, coefficient()).v);
            if (!mRandom.oneIn(3))
                store(node, Circuit::ground, mRandom);
            if (node != first)
                (this->*connect)(node, first + mRandom.below(node - first));
        }
        source(first);
        mSignals.insert(mSignals.end(), mMeasured.begin(), mMeasured.end());
        mMeasured.clear();
        return {first, mNodeCount};
    }

    /// A capacitor or a mass, whose capacity comes from `random`, and its initial value too unless given.
    void store(Node p, Node n, Random& random, std::optional<double> initial = {})
    {
        std::string const name = open("Store");
        Expression const capacity = coefficient(random);
        auto const law = [&](auto const& v, auto const& i) { return der(capacity * v) - i; };
        mCircuit.component(name, p, n, law, Circuit::State::Voltage,
                           initial ? *initial : random.between(-1, 1));
    }

    void source(Node node)
    {
        std::string const name = open("Source");
        if (mRandom.oneIn(2)) {
            mCircuit.currentSource(name, node, Circuit::ground, excitation());
            return;
        }
        Node const inner = mNodeCount++;
        Expression const current = mCircuit.voltageSource(name, inner, Circuit::ground, excitation()).i;
        mCircuit.observable(name + ".branch", current, ObservableFlags::Branch, "mA");
        std::string const loss = open("Loss");
        mCircuit.resistor(loss, inner, node, coefficient());
    }

    void electrical(Node p, Node n)
    {
        std::string const name = open("Electrical");
        switch (mRandom.below(mIsSmooth ? 2 : 4)) {
        case 0: mMeasured.push_back(mCircuit.resistor(name, p, n, coefficient()).i); return;
        case 1: mMeasured.push_back(mCircuit.inductor(name, p, n, coefficient(), 0.5).i); return;
        case 2: mCircuit.diode(name, p, n); return;
        default:
            mCircuit.component(name, p, n, [&](auto const& v, auto const& i) { return instanceLaw(v, i); });
        }
    }

    /// Velocities are the potentials, forces the flows.
    void mechanical(Node p, Node n)
    {
        std::string const name = open("Mechanical");
        mCircuit.component(name, p, n, [&](Expression const& v, Expression const& f) -> Expression {
            Expression const k = coefficient();
            switch (mRandom.below(mIsSmooth ? 2 : 4)) {
            case 0: {
                Expression const x = mCircuit.variable(member("x"), 0.25, {}, Priority::Unresolved);
                mCircuit.equation(der(x) - v);
                return f - k * x;
            }
            case 1: return f - k * Integ(v);
            case 2: return f - k * sign(v) - v;
            default: return f - k * v * abs(v);
            }
        });
    }

    /// Temperatures are the potentials, heat flows the flows.
    void thermal(Node p, Node n)
    {
        std::string const name = open("Thermal");
        mCircuit.component(name, p, n, [&](Expression const& drop, Expression const& flow) {
            Expression const conduction = drop / coefficient();
            return flow - mCircuit.intermediate(
                              member("q"), mRandom.oneIn(2) ? conduction : conduction + 0.1 * pow(drop, 3));
        });
    }

    /// A lossy element that lives in a class, which may hold another class.
    Expression instanceLaw(Expression const& v, Expression const& i)
    {
        Flags const interface {
            MFFlagStrings::interfaceFlag()
        };
        Model lag;
        lag.block("Lag");
        Expression const in = lag.variable("in", 0.0, interface);
        Expression const out = lag.variable("out", 0.0, interface);
        lag.equation(lag.parameter("tau") * der(out) + out - in);

        Model element;
        element.block("Element");
        element.defineClass("library.Lag", lag);
        Expression const across = element.variable("v", 0.0, interface);
        Expression const through = element.variable("i", 0.0, interface);
        Expression const r = element.parameter("r");
        Instance const inner = element.instance("lag", "library.Lag", {{"tau", r / 2}});
        element.equations(inner["in"] - across, through - across / r - max(inner["out"], 0));

        mCircuit.defineClass("library.Element", element);
        Instance const own = mCircuit.instance(mBlock, "library.Element", {{"r", coefficient()}});
        mCircuit.equation(own["v"] - v);
        return own["i"] - i;
    }

    void signalBlock()
    {
        using Block = Expression (Composer::*)(Expression const&);
        constexpr Block smooth[] = {&Composer::filterBank, &Composer::oscillator, &Composer::guardedRoot,
                                    &Composer::signalLine};
        constexpr Block hybrid[] = {&Composer::thermostat, &Composer::sampler, &Composer::memory,
                                    &Composer::quantiser};
        Block const block = mIsSmooth || mRandom.oneIn(2) ? mRandom.pick(smooth) : mRandom.pick(hybrid);

        std::string const name = open("Block");
        Expression const law = (this->*block)(signal());
        Expression const output = mCircuit.variable(name + ".y");
        mCircuit.equation(output - law);
        mCircuit.observable(name + ".y", output);
        mSignals.push_back(output);
    }

    Expression filterBank(Expression const& u)
    {
        std::size_t const n = 1 + mRandom.below(4);
        Constant const decay = Array<double>({n, n}, [&](std::size_t i) {
            return i % (n + 1) == 0 ? 2.0 : mRandom.pick({0.0, 0.5});
        });
        Expression const x = mCircuit.variable(member("x"), zeros(n), {}, Priority::High);
        Expression const pull = mCircuit.variable(member("pull"), zeros(n));
        mCircuit.equations(pull - matrix_product(decay, x), der(x) + pull - coefficient() * u);
        return scalar_index_of(x, mRandom.below(n));
    }

    Expression oscillator(Expression const& u)
    {
        Expression const x = mCircuit.variable(member("x"), 0.5, {}, Priority::Unresolved);
        mCircuit.equation(der(x, 2) + der(x) + coefficient() * sin(x) - u);
        return x;
    }

    Expression guardedRoot(Expression const& u)
    {
        Expression const square = mCircuit.intermediate(member("square"), 1 + u * u);
        mCircuit.check(model_assert(gt(coefficient(), 0), "Positive"));
        return Assertion(sqrt(square), {model_assert(lt(u, 1e3), "Bounded", AssertType::Warning)}) +
               log(square);
    }

    Expression signalLine(Expression const& u)
    {
        Expression const sent = mCircuit.variable(member("out"), 0.0, {MFFlagStrings::psoutputFlag()});
        Expression const received = mCircuit.variable(member("in"), 0.0, {MFFlagStrings::psinputFlag()});
        Expression const gain = coefficient();
        mCircuit.equation(sent - gain * (mRandom.oneIn(2) ? u : excitation()));
        mCircuit.equation(received - sent, {MFFlagStrings::signalFlag()});
        return 2 * received;
    }

    Expression thermostat(Expression const& u)
    {
        Expression const on = mCircuit.discrete(member("on"), 1.0);
        mCircuit.event(
            when(Edge(gt(u, 0.5)), {on - Last(0.0)}, {}, when(Edge(lt(u, -0.5)), {on - Last(1.0)})));
        return on;
    }

    Expression sampler(Expression const& u)
    {
        Expression const held = mCircuit.discrete(member("held"));
        mCircuit.event(when(Sample(0.1, 0) || InitialEvent(), {held - Last(u + held / 2)}));
        return held + Update(Function({path("n")}, ref("n") + 1), 0.0, Edge(gt(u, 0)));
    }

    Expression memory(Expression const& u)
    {
        return mRandom.oneIn(2) ? Expression(Delay(u, 0.25, 0.0)) : Integ(u, 0.5);
    }

    Expression quantiser(Expression const& u)
    {
        return mRandom.pick<Expression>({floor(4 * u), mod(u, 0.75), min(max(u, -1), 1),
                                         Conditional(gt(u, 0) && lt(Time(), 2), u, Tag(abs(u), NoEvent{}))});
    }

    /// A smooth function of time that starts at rest at zero. Then every initial value of 0 is consistent,
    /// whichever variables index reduction keeps as states: the simulator starts each state from its own
    /// initial value, and a pin's potential may stay a state in place of a capacitor's voltage.
    Expression motion()
    {
        double const frequency = mHigh.pick({0.5, 1.0, 2.0});
        Expression const amplitude = coefficient(mHigh);
        return amplitude * (mHigh.oneIn(2) ? 1 - cos(frequency * Time()) : pow(sin(frequency * Time()), 2));
    }

    /// One node of a network that has some.
    Node nodeOf(Nodes const& nodes) { return nodes.first + mHigh.below(nodes.end - nodes.first); }

    /// One of the structures that index reduction handles, on nodes of its own, and sometimes coupled
    /// through a loss to a network built before. A source of potential or position is a function of
    /// time, since an input could not be differentiated often enough.
    void highIndexElement(Nodes const& electricalNodes, Nodes const& mechanicalNodes)
    {
        Node const node = mNodeCount++;
        Node const neighbour = mHigh.oneIn(3) ? Circuit::ground : nodeOf(electricalNodes);
        switch (mHigh.below(4)) {
        case 0: { // a capacitor straight across a source of potential: index 2
            std::string const name = open("Clamp");
            mCircuit.voltageSource(name, node, Circuit::ground, motion());
            store(node, Circuit::ground, mHigh, 0);
            if (neighbour != Circuit::ground)
                mCircuit.resistor(open("Loss"), node, neighbour, coefficient(mHigh));
            return;
        }
        case 1: { // two capacitors in a loop with a source of potential: index 2
            Node const middle = mNodeCount++;
            std::string const name = open("Loop");
            mCircuit.voltageSource(name, node, Circuit::ground, motion());
            store(node, middle, mHigh, 0);
            store(middle, Circuit::ground, mHigh, 0);
            if (!mHigh.oneIn(3))
                mCircuit.resistor(open("Loss"), middle, neighbour, coefficient(mHigh));
            return;
        }
        case 2: { // a coil in series with a source of current: index 2
            std::string const feed = open("Feed");
            mCircuit.currentSource(feed, node, Circuit::ground, motion());
            std::string const name = open("Coil");
            Expression const inductance = coefficient(mHigh);
            auto const law = [&](auto const& v, auto const& i) { return der(inductance * i) - v; };
            mCircuit.component(name, node, neighbour, law, Circuit::State::Current);
            return;
        }
        default: { // a mass that a rigid guide moves along a path: index 3
            store(node, Circuit::ground, mHigh, 0);
            std::string const name = open("Guide");
            Expression const route = motion();
            mCircuit.component(name, node, Circuit::ground, [&](Expression const& v, Expression const&) {
                Expression const x = mCircuit.variable(member("x"));
                mCircuit.equation(der(x) - v);
                return x - route;
            });
            if (mechanicalNodes.end != mechanicalNodes.first && !mHigh.oneIn(3))
                mCircuit.resistor(open("Damper"), node, nodeOf(mechanicalNodes), coefficient(mHigh));
        }
        }
    }

    Random mRandom;
    bool mIsSmooth;
    Random mHigh;
    bool mRaisesIndex;
    Circuit mCircuit{Stage::Inbound};
    Scenario mScenario;
    Expressions mSignals;
    Expressions mMeasured; // in the network under construction
    std::string mBlock;
    std::size_t mBlockCount = 0;
    std::size_t mMemberCount = 0;
    Node mNodeCount = 1;
};

} // namespace

PhysicalModel random_physical_model(std::uint64_t seed, bool mayRaiseIndex)
{
    return Composer(seed, mayRaiseIndex).compose();
}

} // namespace support
