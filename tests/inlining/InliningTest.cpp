/*
 * Runs the transforms that fold, move or annotate definitions and checks mainly the printed text
 * of the result. Most tests build a Model and pass on its system, while those with nested classes
 * pass on its bundle. The expected values are usually listed in stored order, so the place of a
 * new definition is part of the result. The last test uses random input instead and asks only that
 * the residuals stay the same.
 */
#include "mfxform/inlining/AnnotateParameters.hpp"
#include "mfxform/inlining/InlineBundleParameters.hpp"
#include "mfxform/inlining/InlineUpdates.hpp"
#include "mfxform/inlining/ParametricHoisting.hpp"
#include "mfxform/inlining/RemoveDotFromIntermediate.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/Point.hpp"
#include "support/RandomSystems.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

#include <boost/config.hpp>
#include <boost/graph/exception.hpp>

namespace mf::core {
namespace {

using namespace support;

// Each call gets a fresh context, so nothing carries over from one bundle to the next.
SystemBundle inline_parameters(SystemBundle const& bundle)
{
    SystemBundleTransformContext context;
    return InlineBundleParameters{wave_provider()}(bundle, context);
}

System remove_dots(System const& system)
{
    RemoveDotFromIntermediate transform;
    // The transform needs the types of the very system it is about to rewrite, so they are set
    // before the call.
    transform.expressionType(system_types(system, wave_provider()));
    return transform(system);
}

TEST(ParametricHoisting, ReclassifiesDefinitionsByTheirVariability)
{
    Model m;
    Origin const origin = m.block("Block");
    // early reads two before it is stored and stays an Intermediate. Its value 2 + 1 = 3 is still
    // used further on, where six becomes 2 * 3 = 6.
    Expression const early = m.intermediate("early", ref("two") + 1);
    Expression const two = m.intermediate("two", 2);
    Expression const six = m.derived("six", two * early);
    Expression const scaled = m.intermediate("scaled", six * m.parameter("p"));
    m.mode("positive", gt(scaled, 0));
    m.intermediate("moving", scaled * Time());
    // The inner call runs first, so pair is stored before second. pair stays an Intermediate, yet
    // its element 1 is known and makes second the constant 6.
    m.intermediate("second", Extract(m.intermediate("pair", Join({two, six})), 1));

    System const out = ParametricHoisting{noProvider}(m.system());

    EXPECT_THAT(text(out.values()),
                ElementsAre("early = Intermediate(two + 1)", "two = ConstantValue(2)",
                            "six = ConstantValue(6)", "p = Parameter(real)",
                            "scaled = DerivedParameter(six*p)", "positive = DerivedParameter(scaled > 0)",
                            "moving = Intermediate(scaled*time)", "pair = Intermediate({two, six})",
                            "second = ConstantValue(6)"));
    EXPECT_EQ(out.values().at(path("scaled")).get<DerivedParameter>().origin(), origin);
    EXPECT_FALSE(out.values().at(path("positive")).get<DerivedParameter>().origin());
}

TEST(ParametricHoisting, ReportsAConstantOutsideItsDomain)
{
    Model m;
    // Folding has to evaluate sqrt(-1), and the failure must name the origin that the Tag carries.
    m.intermediate("root", Tag(sqrt(m.constant("k", -1)), m.origin("Circuit/Root")));

    EXPECT_THAT(failure_of([&] { ParametricHoisting{noProvider}(m.system()); }).what,
                HasSubstr("Circuit/Root"));
}

TEST(InlineBundleParameters, InlinesWhatAllInstancesAgreeOnAndPassesItDown)
{
    Model leaf;
    leaf.equation(leaf.variable("x") - leaf.parameter("r"));
    Model middle;
    middle.defineClass("Leaf", leaf);
    middle.instance("leaf", "Leaf", {{"r", middle.derived("twice", 2 * middle.parameter("same"))}});
    middle.parameter("different");
    middle.parameter("free");
    Model m;
    m.defineClass("Middle", middle);
    m.instance("a", "Middle", {{"same", 2}, {"different", 1}, {"free", 1}});
    // Both instances give same the value 2, as 1 + 1 folds to it, so twice is 4 and Leaf gets r =
    // 4. The values 1 and 3 for different, and 1 and p for free, do not agree, so those two remain
    // parameters.
    m.instance("b", "Middle", {{"same", Expression(1) + 1}, {"different", 3}, {"free", m.parameter("p")}});

    SystemBundle const out = inline_parameters(m.bundle());

    EXPECT_THAT(text(out.system("Leaf").values()), Contains("r = ConstantValue(4)"));
    EXPECT_THAT(names_of<Parameter>(out.system("Middle")), ElementsAre("different", "free"));
    EXPECT_THAT(text(out), HasSubstr("instance leaf of Leaf\n"));
    EXPECT_THAT(text(out), HasSubstr("instance b of Middle, different = 3, free = p\n"));
    EXPECT_EQ(out.subsystems().nth(0).first, ClassName("Leaf"));
    EXPECT_TRUE(sameResiduals(m.bundle(), out));
}

TEST(InlineBundleParameters, LeavesATupleToItsInstances)
{
    Model body;
    body.equation(body.variable("x") - Extract(body.parameter("pair", Type::tuple({Type(), Type()})), 0));
    Model m;
    m.defineClass("Body", body);
    // One instance cannot disagree with itself, yet the tuple is not inlined and the bundle stays
    // as it was.
    m.instance("b", "Body", {{"pair", Join({1, 2})}});

    EXPECT_EQ(text(inline_parameters(m.bundle())), text(m.bundle()));
}

TEST(InlineBundleParameters, RefusesCyclicAndUnusedClasses)
{
    Model user;
    user.instance("a", "A");

    // Class A holds an instance of A, which closes a cycle. In the next line A is defined but has
    // no instance.
    EXPECT_THROW(inline_parameters(SystemBundle(user.system(), {{"A", user.system()}})), boost::not_a_dag);
    EXPECT_THROW(inline_parameters(SystemBundle(System(), {{"A", System()}})), std::out_of_range);
}

TEST(InlineUpdates, LetsModesAndDerivedParametersReadEarlierDefinitions)
{
    Model m;
    Expression const u = m.input("u");
    Expression const m1 = m.mode("m1", gt(u, 0));
    // m2 reads m1 through i, so it needs i in terms of the updated mode. The transform adds the
    // copy mode_update1 for that and leaves i itself reading m1. plain depends on no mode and is
    // not copied, and m2 and q2 get no update of their own, as nothing reads them.
    Expression const i = m.intermediate("i", !m1);
    m.mode("m2", i && m1 && m.intermediate("plain", lt(u, 1)));
    m.derived("q2", m.derived("q1", 2) + 1);

    EXPECT_THAT(text(InlineUpdates{}(m.system()).values()),
                ElementsAre("u = Input(real)", "mode_update0 = Intermediate(u > 0)",
                            "m1 = Mode(mode_update0)", "mode_update1 = Intermediate(!mode_update0)",
                            "i = Intermediate(!m1)", "plain = Intermediate(u < 1)",
                            "m2 = Mode(mode_update1 && mode_update0 && plain)",
                            "parameter_update0 = Intermediate(2)", "q1 = DerivedParameter(parameter_update0)",
                            "q2 = DerivedParameter(parameter_update0 + 1)"));
}

TEST(AnnotateParameters, TheLastReaderWithAnOriginNamesAnUnnotedParameter)
{
    Model m;
    Origin const first = m.origin("First");
    Origin const second = m.origin("Second");
    Expression const bare = m.parameter("bare");
    Expression const blank = m.add("blank", Parameter(Type(), m.origin("")));
    Expression const noted = m.add("noted", Parameter(Type(), first));
    // aside is read only by this intermediate, which nothing reads, and so it gets no origin
    // despite the Tag.
    m.intermediate("notRead", Tag(m.parameter("aside"), first));
    m.derived("a", Tag(bare + blank, first));
    m.variable("b", Tag(bare, second) + noted);
    // This last reader of bare has no origin, so the one before it, b, decides. For blank the
    // empty origin counts as none.
    m.derived("withoutOrigin", bare);

    System const out = AnnotateParameters{}(m.system());

    std::pair<char const*, OptionalOrigin> const expected[] = {
        {"bare", second}, {"blank", first}, {"noted", first}, {"aside", {}}};
    for (auto const& [name, origin] : expected)
        EXPECT_EQ(out.values().at(path(name)).get<Parameter>().origin(), origin) << name;
}

TEST(RemoveDotFromIntermediate, MovesAffineDerivativesToEveryReader)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const y = m.intermediate("y", dot(x) + 1);
    // The affine part of z, 2*dot(x), comes in through y and moves on to the readers of z. The
    // derivative inside sin is not affine and has to stay.
    Expression const z = m.intermediate("z", 2 * y + sin(dot(x)));
    m.equation(z + m.mode("rising", gt(y, 0)) + m.intermediate("slope", dot(x)));

    System const out = remove_dots(m.system());

    EXPECT_THAT(text(out.values()),
                testing::IsSupersetOf({"y = Intermediate(1)", "z = Intermediate(2*y + sin(dot(x)))",
                                       "rising = Mode(y + dot(x) > 0)", "slope = Intermediate(0)"}));
    EXPECT_THAT(text(out.equations()), ElementsAre("z + 2*dot(x) + rising + (slope + dot(x))"));
    // The arguments of an instance are readers too, so p must regain the dot(x) that y has lost.
    m.instance("part", "Part", {{"p", y}});
    EXPECT_THAT(text(remove_dots(m.system())), HasSubstr("p = y + dot(x)"));
}

TEST(RemoveDotFromIntermediate, MovesTheDerivativesOfAnIntermediateStoredAfterItsReader)
{
    Model m;
    Expression const x = m.variable("x");
    // z is stored before y but still has to pass on its derivative. With dot(x) = 3, y was 4 and z
    // was 9; now y is 1 and z is 3, and the added 2 * 3 brings back 9.
    Expression const z = m.intermediate("z", 2 * ref("y") + 1);
    m.intermediate("y", dot(x) + 1);
    m.equation(z - x);

    System const out = remove_dots(m.system());

    EXPECT_THAT(text(out.values()),
                ElementsAre("x = Continuous(0)", "z = Intermediate(2*y + 1)", "y = Intermediate(1)"));
    EXPECT_THAT(text(out.equations()), ElementsAre("z + 2*dot(x) - x"));
    EXPECT_TRUE(sameResiduals(m.system(), out));
}

TEST(Inlining, KeepsTheResidualsOfGeneratedModels)
{
    // Each transform gets the generated system itself, not the output of the one before, so a
    // failure points to a single transform.
    std::function<System(System const&)> const transforms[] = {
        ParametricHoisting{wave_provider()}, InlineUpdates{}, AnnotateParameters{}, remove_dots};
    for_random_systems(100, [&](System const& system) {
        for (auto const& transform : transforms)
            EXPECT_TRUE(sameResiduals(system, transform(system)));
    });
    for_random_bundles(50, [](SystemBundle const& bundle) {
        EXPECT_TRUE(sameResiduals(bundle, inline_parameters(bundle)));
    });
}

} // namespace
} // namespace mf::core
