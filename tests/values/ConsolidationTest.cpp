/*
 * Tests the transforms that merge repeated constants and values, then runs these and three other
 * value transforms over generated systems. The first tests compare names and printed equations, so
 * they fix which of several equal values survives and in what order. The last one asks only that
 * residuals stay the same, whatever the new form.
 */
#include "mfxform/values/ConsolidateConstants.hpp"
#include "mfxform/values/ConsolodateValues.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"
#include "mfxform/values/ResolvePriority.hpp"
#include "mfxform/values/SortValues.hpp"
#include "support/RandomSystems.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(ConsolidateConstants, GivesEqualArraysOneValueAtTheFront)
{
    Model m;
    Expression const v = m.variable("v", column({1, 2}));
    m.constant("first", column({3, 4}));
    m.constant("second", column({3, 4}));
    // The literal {3, 4} becomes `second`, the later of its two equal constants. {1, 2} and {7, 8}
    // match no constant and get new ones, while the single-element {5} and the scalar 6 stay in
    // place.
    m.equations(v * column({3, 4}) - column({1, 2}), v * column({5}) - 6 * Expression(column({7, 8})));
    // The argument equals the literal that becomes `nonscalar0`, but instances must come out
    // unchanged.
    m.instance("i", "Part", {{"p", column({1, 2})}});

    System const out = ConsolidateConstants{}(m.system());

    EXPECT_THAT(names(out.values()), ElementsAre("first", "second", "nonscalar0", "nonscalar1", "v"));
    EXPECT_THAT(text(out.equations()), ElementsAre("v*second - nonscalar0", "v*[5] - 6*nonscalar1"));
    EXPECT_EQ(out.subsystemInstances(), m.system().subsystemInstances());
}

TEST(ConsolodateValues, MergesInOnePassAndRedirectsEveryUse)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const shared = ref("i2") * 2;
    m.intermediate("early", shared); // it is met before i2 is known to repeat i1
    // The tag must not hide that `i1` and `i2` are equal.
    Expression const i1 = m.intermediate("i1", Tag(x + 1, m.origin("A")));
    Expression const i2 = m.intermediate("i2", x + 1);
    m.intermediate("i3", i1 * 2);
    // Once `i2` is replaced by `i1`, this reads i1*2 and repeats `i3`. `alias` then leads through
    // `i4` to `i3` as well.
    Expression const i4 = m.intermediate("i4", shared);
    Expression const alias = m.intermediate("alias", i4);
    // The same expression in another kind of value is not merged, and neither are the two equal
    // assertions below.
    m.derived("otherKind", x + 1);
    m.intermediate("checked1", Assertion(x, {model_assert(gt(x, 0))}));
    m.intermediate("checked2", Assertion(x, {model_assert(gt(x, 0))}));
    m.constant("k1", 2);
    Expression const k2 = m.constant("k2", 2);
    Function const gain({path("f")}, 1);
    m.equations(dot(i2, 2) + alias, TransferFunction(i2.path(), gain, gain, k2));
    m.instance("part", "Part", {{"p", k2}});

    System const out = ConsolodateValues{}(m.system());

    // `early` survives although it ends as i1*2 like `i3`, because a single pass does not return
    // to it.
    EXPECT_THAT(names(out.values()),
                ElementsAre("x", "early", "i1", "i3", "otherKind", "checked1", "checked2", "k1"));
    EXPECT_EQ(text(out.values().at(path("early"))), "Intermediate(i1*2)");
    EXPECT_THAT(text(out.equations()), ElementsAre("dot(i1, 2) + i3", "transfer_function(i1, k1)"));
    EXPECT_THAT(text(out), HasSubstr("part of Part, p = k1"));
}

TEST(ConsolodateValues, KeepsAnIntermediateDefinedAsItselfSoThatItsUsesStillResolve)
{
    Model m;
    Expression const x = m.variable("x");
    // Replacing `self` by its definition would lead back to `self`, so it must stay, while `alias`
    // can still be resolved to it.
    Expression const self = m.intermediate("self", ref("self"));
    Expression const alias = m.intermediate("alias", self);
    m.equations(x - self, x + alias);

    System const out = ConsolodateValues{}(m.system());

    EXPECT_THAT(text(out.equations()), ElementsAre("x - self", "x + self"));
    ASSERT_THAT(names(out.values()), ElementsAre("x", "self"));
    EXPECT_EQ(text(out.values().at(path("self"))), "Intermediate(self)");
}

TEST(ValueTransforms, KeepTheResidualsOfGeneratedSystems)
{
    std::function<System(System const&)> const transforms[] = {
        SortValues{}, RemoveUnusedValues{}, ResolvePriority{}, ConsolidateConstants{}, ConsolodateValues{}};
    // Each transform gets the generated system itself, not the result of the one before, so a
    // failure belongs to one transform.
    for_random_systems(100, [&](System const& system) {
        for (auto const& transform : transforms)
            EXPECT_TRUE(sameResiduals(system, transform(system)));
    });
}

} // namespace
} // namespace mf::core
