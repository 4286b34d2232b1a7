/*
 * Grows a system of equations in random steps: each step adds variables with the equations that
 * fix them, drawing terms from pools of scalars and vectors, and puts its results into the pools
 * for later steps. build fills the pools first, runs the steps, closes the system with the states'
 * equations and then adds assertions, events and observables that read it. random_network shuffles
 * the outcome and passes it through SortValues, and for_random_networks gives one network per seed
 * to the check.
 */
#include "support/RandomNetworks.hpp"

#include "mfxform/values/SortValues.hpp"
#include "support/Model.hpp"
#include "support/Random.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Text.hpp"

namespace support {
namespace {

/// Each new variable comes with an equation that determines it from earlier ones. The states' equations
/// come last, and close the loops.
///
/// Random numbers are drawn one to a statement or in braces, where their order is fixed.
class NetworkBuilder {
public:
    explicit NetworkBuilder(std::uint64_t seed) : mRandom(seed) {}

    System build()
    {
        Expressions states{mModel.variable("state", 1.0, {}, Priority::High), mModel.variable("level")};
        // Neither pool may be empty when a step picks from it, hence the states and the input U go
        // in first.
        mScalars = states;
        mVectors = {mModel.input("U", Type::array({width, 1}))};
        if (mRandom.oneIn(2)) {
            states.push_back(mModel.variable("field", zeros(width)));
            mVectors.push_back(states.back());
        }

        using Self = NetworkBuilder;
        for (std::size_t count = 4 + mRandom.below(10); count > 0; --count)
            (this->*mRandom.pick({&Self::addAlias, &Self::addAlias, &Self::addSource, &Self::addSum,
                                  &Self::addLoop, &Self::addBranch, &Self::addVector, &Self::addSignal}))();

        for (Expression const& state : states)
            addEquation({times(dot(state)), state, term()});
        addUsers();
        return mModel.system();
    }

private:
    static constexpr std::size_t width = 3;

    // One counter serves all stems, so a name is never given twice: a0, w1, z2.
    std::string newName(char const* stem) { return stem + std::to_string(mNames++); }

    Expression newVariable(Expression const& initial = 0.5, Flags flags = {})
    {
        std::string const name = newName(mRandom.pick({"a", "m", "z"}));
        if (mRandom.oneIn(12))
            flags.push_back(MFFlagStrings::interfaceFlag());
        Priority::Type const priority =
            mRandom.oneIn(6) ? mRandom.pick({Priority::High, Priority::Low}) : Priority::None;
        Continuous variable(priority, initial, 1e-6, flags);
        if (mRandom.oneIn(12))
            variable = variable.withInitialRange(Range(-10, 10));
        Expression const reference = mModel.add(name, variable);
        if (!mRandom.oneIn(4))
            mModel.observable(name, reference, mRandom.oneIn(8) ? ObservableFlags::Branch : 0u);
        return reference;
    }

    // All factors are non-zero, so a variable passed through here can still be solved for; three
    // draws in eight leave it as it is.
    Expression times(Expression const& e)
    {
        switch (mRandom.below(8)) {
        case 0: return -e;
        case 1: return e / mRandom.pick({2.0, -4.0});
        case 2: return mGain * e;
        case 3:
        case 4: return mRandom.pick({2.0, -3.0, 0.5, -1.25}) * e;
        default: return e;
        }
    }

    Expression scalar() { return mRandom.pick(mScalars); }
    Expression term() { return times(scalar()); }
    Expression source() { return mRandom.pick<Expression>({mInput, mInput, Time(), 1.5, mGain}); }

    void addEquation(ExpressionList terms)
    {
        // With two terms the sign between them is random: the residual is a - b or a + b. One term
        // alone means that it is zero.
        bool const isDifference = terms.size() == 2 && mRandom.oneIn(2);
        Expression const residual = isDifference ? terms[0] - terms[1] : sum_of(terms);
        mModel.equation(mRandom.oneIn(3) ? Tag(residual, mModel.origin("part")) : residual);
    }

    // The caller has drawn the terms before the new variable enters the pool, so its equation
    // cannot refer to it a second time. With no terms, the equation makes it zero.
    void define(Expressions terms, Expressions& pool, Expression const& initial = 0.5)
    {
        pool.push_back(newVariable(initial));
        terms.insert(mRandom.oneIn(2) ? terms.begin() : terms.end(), times(pool.back()));
        addEquation(terms);
    }

    void addAlias() { define({term()}, mScalars); }
    void addSource() { define(mRandom.oneIn(4) ? Expressions{} : Expressions{times(source())}, mScalars); }

    void addSum()
    {
        Expression const sum = sum_of({term(), term(), source()});
        define({mRandom.oneIn(3) ? mModel.intermediate(newName("w"), sum) : sum}, mScalars);
    }

    // Neither equation gives a variable by itself, but the pair does: the determinant is 2 * -3 -
    // 1 * 1 = -7. Both variables join the pool only afterwards, or term() could pick one and
    // change that determinant.
    void addLoop()
    {
        Expressions const pair{newVariable(), newVariable()};
        addEquation({2 * pair[0], pair[1], term()});
        addEquation({pair[0], -3 * pair[1], source()});
        mScalars.insert(mScalars.end(), pair.begin(), pair.end());
    }

    void addBranch()
    {
        Expressions const in{scalar(), scalar()};
        // The new variable itself stays linear in its equation, whatever its inputs go through, so
        // it has one solution.
        define({mRandom.pick<Expression>({sin(in[0]), tanh(in[0]) * in[1], mParameter * in[0],
                                          Conditional(gt(in[0], 0.1), in[1], 0.5 * in[1])})},
               mScalars);
    }

    void addVector()
    {
        Expression const v = mRandom.pick(mVectors);
        Expression const mixing = matrix({{1, 2, 0}, {0, 1, 0}, {-1, 0, 2}});
        // The start value gives the new variable its shape, so a scalar term spreads over three
        // elements. Case 3 goes the other way, from a vector to a scalar.
        switch (mRandom.below(7)) {
        case 0: return define({term()}, mVectors, zeros(width));
        case 1: return define({matrix_product(mixing, v), term()}, mVectors, zeros(width));
        case 2: return define({column({1, 2, -1}) * v, column({0, 1, 2})}, mVectors, zeros(width));
        case 3: return define({scalar_index_of(v, mRandom.below(width))}, mScalars);
        case 4: return addVectorByElements();
        default: return define({times(v)}, mVectors, zeros(width));
        }
    }

    /// Its elements have equations of their own, of which only some are linear.
    void addVectorByElements()
    {
        Expression const v = newVariable(column({1, 2, 3}));
        for (std::size_t i = 0; i < width; ++i)
            addEquation({scalar_index_of(v, i), mRandom.oneIn(2) ? term() : cos(scalar())});
        mVectors.push_back(v);
    }

    /// A block that computes a signal, and the port that receives it.
    void addSignal()
    {
        // Often continues from an earlier port, which strings blocks into chains.
        Expression const in = mSignals.empty() || mRandom.oneIn(3) ? mInput : mRandom.pick(mSignals);
        Expression const sent = newVariable(0.5, {MFFlagStrings::psoutputFlag()});
        Expression const received = newVariable(0.5, {MFFlagStrings::psinputFlag()});
        addEquation({times(sent), mRandom.pick({in, 2 * in + 1, sin(in), mParameter * in, scalar()})});
        mModel.equation(mRandom.oneIn(2) ? received - sent : sent - received, {MFFlagStrings::signalFlag()});
        // Only the receiving port goes into the pools, so later steps reach the sent signal
        // through it.
        mSignals.push_back(received);
        mScalars.push_back(received);
    }

    void addUsers()
    {
        mModel.observable("total", sum_of({term(), term(), mRandom.pick(mVectors)}));
        mModel.check(model_assert(lt(term(), 0.3)));
        mModel.zc(term() - 0.2);
        // No equation outside the event fixes this value: it changes when the trigger's scalar
        // rises above 0.4.
        Expression const held = mModel.discrete("held");
        Expression const trigger = Edge(gt(scalar(), 0.4));
        mModel.event(when(trigger, {held - term()}));
        if (mRandom.oneIn(3))
            mModel.initialEquation(term() - 1);
    }

    Random mRandom;
    // Stays above mInput, mParameter and mGain, whose initialisers add to it, since members are
    // initialised in order of declaration.
    Model mModel;
    std::size_t mNames = 0;
    Expression mInput = mModel.input("u");
    Expression mParameter = mModel.parameter("k");
    Expression mGain = mModel.constant("gain", 2.0);
    Expressions mScalars;
    Expressions mVectors;
    Expressions mSignals;
};

} // namespace

System random_network(std::uint64_t seed)
{
    // A builder serves once: a second build would add the fixed names, such as state, again.
    return SortValues()(shuffled(NetworkBuilder(seed).build(), static_cast<unsigned>(seed)));
}

void for_random_networks(std::size_t count, FunctionRef<void(System const&)> check)
{
    for_each_seed(count, [&](std::uint64_t seed, std::function<std::string()>& story) {
        System const network = random_network(seed);
        story = [network] { return text(network); };
        check(network);
    });
}

} // namespace support
