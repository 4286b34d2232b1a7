/*
 * Covers the services that answer questions about expressions from a system's definitions: their
 * type, their variability, the values they use, and free names for new values. These services
 * follow references from one definition to the next, so the tests concentrate on cycles, undefined
 * names, very long chains and answers that must not be remembered. Small models give the exact
 * expected results, while generated rings and chains check that the work stays bounded.
 */
#include "mfxform/platform/system/SystemTypes.hpp"

#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "support/Circuits.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(SystemTypes, TypesWhatCannotBeEvaluated)
{
    Model m;
    Expression const v = m.variable("v", zeros(3));
    Expression const hit = m.add("hit", SampleHit(1, 0));
    // ring and on refer to each other, so evaluating either would need the other. The type can
    // still be found: it is 2x1 like the column given to Delayed, although the conditional is
    // scalar.
    Expression const ring = m.add("ring", Delayed(Conditional(ref("on"), 0, 1), column({1, 1}), 0, 1));
    m.mode("on", Accum(accum::Id::Any, gt(ring, 0)));
    ExpressionType const types = system_types(m.system(), noProvider);

    // Types follow from shapes without looking at values, so element 99 of a vector of three is
    // still a real. A scalar branch adapts to its 3x1 counterpart, and the trailing one of 3x1x3x1
    // is kept.
    std::pair<Expression, char const*> const cases[] = {
        {dot(v), "real 3x1"},
        {hit, "logical"},
        {ring, "real 2x1"},
        {Edge(gt(v, 0)), "logical 3x1"},
        {Integ(v, 1), "real 3x1"},
        {Join({v, hit}), "(real 3x1, logical)"},
        {scalar_index_of(v, 99), "real"},
        {scalar_index_of(hit, 0), "logical"},
        {Conditional(hit, 1, v), "real 3x1"},
        {Reshape(zeros(3, 3), ArraySize::keepingRank({3, 1, 3, 1})) * 2, "real 3x1x3x1"}};
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(to_string(types(e)), expected) << e;
}

TEST(SystemTypes, SaysWhatIsWrongAndRecovers)
{
    Model m;
    Expression const v = m.variable("v", zeros(3));
    m.intermediate("a", ref("b") + 1);
    m.intermediate("b", ref("a"));
    ExpressionType const types = system_types(m.system(), noProvider);

    std::pair<Expression, char const*> const cases[] = {
        {v + zeros(2),
         "v + [0; 0] is ill-typed: the sizes do not agree. Its operands are: real 3x1; real 2x1."},
        {matrix_product(v, v), "inner dimensions"},
        {Conditional(gt(v, 0), 1, 2), "one element"},
        {Concatenate({v, zeros(2)}, 1), "do not fit"},
        {ref("a"), "'a' is defined in terms of itself"},
        {ref("R.gone"), "'R.gone' is used, but not defined"},
        {ExternalCall("lib.f", {v}), "'lib.f' is not known"}};
    // The second round asks the same object again. A definition left marked as in progress by the
    // first failure would now be reported as a cycle or produce some other message.
    for (int round = 0; round < 2; ++round)
        for (auto const& row : cases)
            EXPECT_THAT(failure_of([&] { types(row.first); }).what, HasSubstr(row.second));
}

TEST(SystemTypes, ABundleKnowsTheValuesOfInstancesAndACopyWithAnotherHookForgets)
{
    Model part;
    part.variable("v", zeros(2));
    Model m;
    m.defineClass("Part", part);
    Expression const w = m.intermediate("w", m.instance("p", "Part")["v"] * 2);

    ExpressionType const types = system_bundle_types(m.bundle(), noProvider)({});
    // The original is asked first, so that there is an answer the copy could wrongly inherit. With
    // the default hook the copy no longer sees the class behind p and takes its v for a scalar,
    // while the original must go on answering 2x1.
    EXPECT_EQ(types(w), Type::array({2, 1}));
    ExpressionType copy = types;
    copy.subsystemSymbolTypeFcn(ExpressionType::defaultSubsystemSymbolTypeFcn());
    EXPECT_EQ(copy(w), Type::scalar());
    EXPECT_EQ(types(w), Type::array({2, 1}));
}

TEST(SystemVariabilities, IsTheMaximumOverOperands)
{
    Model m;
    Expression const k = m.constant("k", 1);
    Expression const p = m.parameter("p");
    Expression const x = m.variable("x");
    // Some values have a floor or a cap of their own. The derived q is Parametric although its
    // definition is constant, Update stays Discrete although x drives its trigger, and Last is
    // Continuous even for a constant. The condition of an assertion counts as well, so k guarded
    // by x > 0 is Continuous.
    std::pair<Expression, Variability> const cases[] = {
        {m.intermediate("w", k * 2), Variability::Constant},
        {k + StartTime(), Variability::Parametric},
        {m.derived("q", k), Variability::Parametric},
        {p * m.discrete("d"), Variability::Discrete},
        {p + Update(Function({path("y")}, ref("y")), 0, Edge(gt(x, 0))), Variability::Discrete},
        {m.mode("m", gt(x, 0)), Variability::Mode},
        {Assertion(k, {model_assert(gt(x, 0))}), Variability::Continuous},
        {Last(k), Variability::Continuous}};

    ExpressionVariability const variabilities = system_variabilities(m.system());
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(variabilities(e), expected) << e;
}

TEST(SystemVariabilities, SeesWhatIsAppendedToALiveMap)
{
    ValueMap values{{path("early"), Intermediate(ref("late") + 1)}};
    ExpressionVariability const variabilities = system_variabilities(values);
    Expression const e = ref("early") * 2;

    // An undefined name counts as Continuous, but that answer is provisional. Once late is
    // inserted the same object must answer Constant, so neither early nor late may be remembered
    // from the first call.
    EXPECT_EQ(variabilities(e), Variability::Continuous);
    values.insert(path("late"), ConstantValue(Constant(1.0)));
    EXPECT_EQ(variabilities(e), Variability::Constant);
}

TEST(UsedValues, FollowsWhatItsPropagatorSaysThroughRejectedValuesAndCycles)
{
    Model m;
    auto const [x, y, z] = m.variables("x", "y", "z");
    Expression const late = m.add("late", Delayed(ref("on") * y, z, 0, 1));
    Expression const w = m.intermediate("w", dot(x) + m.mode("on", gt(late, 0)));
    System const system = m.system();
    // The propagator decides which definitions are entered, the selector which values are
    // reported. A rejected value such as the mode on is still passed through: with all_propagator
    // the search goes from w over on to late, and finds y and z there.
    auto const found = [&](UsedValues::Propagator propagator) {
        Strings paths;
        for (GeneralValuePath const& used :
             UsedValues(std::move(propagator), system_selector<true, Continuous>(system))(w))
            paths.push_back(text(Expression(used)));
        return paths;
    };

    EXPECT_THAT(found({}), IsEmpty());
    EXPECT_THAT(found(intermediate_propagator(system)), ElementsAre("x"));
    // Here the search goes through on into late and finds y, the value being delayed, but not z,
    // the other operand.
    EXPECT_THAT(found(transient_propagator(system)), ElementsAre("x", "y"));
    EXPECT_THAT(found(all_propagator(system)), ElementsAre("x", "y", "z"));
    EXPECT_FALSE(free_of(Kind::Dot, system)(w + 1));
    EXPECT_TRUE(free_of([](Expression const& e) { return e.is(op::Id::Greater); },
                        system)(w + 1)); // it lies in a mode
}

TEST(UsedValues, ShortcutsFindTheSameAndPassEachDefinitionOnce)
{
    // A ring of modes, of which every other one brings a variable, and a chain that hangs on it.
    constexpr int ring = 50, chain = 200;
    Model m;
    for (int k = 0; k < ring; ++k) {
        std::string const suffix = std::to_string(k);
        // The qualification matters: with a std::string argument, an unqualified call would also
        // find std::ref through argument-dependent lookup.
        Expression const next = support::ref("m" + std::to_string((k + 1) % ring));
        m.mode("m" + suffix, k % 2 ? next : next + m.variable("x" + suffix));
    }
    Expression link = ref("m7");
    for (int k = 0; k < chain; ++k)
        link = m.intermediate("w" + std::to_string(k), -link);
    System const system = m.system();

    int definitionsRead = 0;
    auto const counting = [&, all = all_propagator(system)](UsedValues const& search,
                                                            GeneralValuePath const& path, UsedSet& used) {
        // Variables are left out of the count, so it covers just the ring's modes and the chain's
        // intermediates. Adding the bool counts one per definition entered.
        definitionsRead += !system.values().at(path.local()).is<Continuous>();
        all(search, path, used);
    };
    UsedValues const search = UsedValues(counting, system_selector<true, Continuous>(system)).withShortcuts();

    // The ring's modes all reach one another, so each must report the same 25 variables, wherever
    // the search enters. A partial result stored for a mode while the ring is still being walked
    // would come out too small.
    for (auto const& [path, value] : system.values())
        EXPECT_EQ(search(path).size(), value.is<Continuous>() ? 1U : ring / 2U) << path;
    // The total runs over all the searches above: 50 modes and 200 intermediates are read once
    // each, 250 in all, and later searches reuse what was found.
    EXPECT_EQ(definitionsRead, ring + chain);
}

TEST(Services, FollowAChainOfAHundredThousandDefinitions)
{
    System const system = intermediate_chain(100'000);
    Expression const last = ref("w100000");

    EXPECT_EQ(system_types(system, noProvider)(last), Type::scalar());
    EXPECT_EQ(system_variabilities(system)(last), Variability::Continuous);
    EXPECT_TRUE(free_of(Kind::Dot, system)(last));
    // Without a selector, 100,001 used values are reported. The selector in the next check leaves
    // the single continuous one, although the search still has to cross the whole chain.
    EXPECT_EQ(UsedValues(all_propagator(system))(last).size(), 100'001U);
    EXPECT_THAT(
        UsedValues(all_propagator(system), system_selector<true, Continuous>(system)).withShortcuts()(last),
        SizeIs(1));
}

TEST(SecondaryVariableFactory, SkipsReservedNamesAndMakesANewValueEachTime)
{
    Model m;
    m.observable("aux1", m.variable("aux0"));
    auto factory = SecondaryVariableFactory::build(m.system(), "aux");

    // aux1 is an observable and does not appear among the system's values, yet its name is taken
    // too, so numbering starts at 2. Equal values are not merged: the second call gets a name of
    // its own.
    EXPECT_EQ(factory(Value()), path("aux2"));
    EXPECT_EQ(factory(Value()), path("aux3"));
    EXPECT_THAT(names(factory.incorporateCopy(m.system().values())), ElementsAre("aux0", "aux2", "aux3"));
}

} // namespace
} // namespace mf::core
