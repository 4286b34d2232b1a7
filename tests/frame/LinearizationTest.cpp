/*
 * Tests two ways of differentiating a system. Linearizer turns expressions into Jacobian rows over
 * numbered scalar variables, and ExpandIntermediateDots rewrites derivatives of intermediates in
 * terms of what those intermediates are made of. The second is checked by value on random
 * expressions and by sharing on a very long chain.
 */
#include "mfxform/frame/IntermediateDots.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/frame/VariableNumbering.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

ExpandIntermediateDots expansion(System const& system)
{
    return {system, {system_types(system, wave_provider()), system_variabilities(system)}};
}

TEST(Linearizer, GivesNumbersForConstantBlocksAndOnesForTheRest)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const v = m.variable("v", zeros(2));
    Expression const w = m.intermediate("w", x / m.constant("k", 4));
    m.observable("partial0", x);
    System const system = m.system();
    ExpressionType const types = system_types(system, noProvider);

    VariableNumbering numbering;
    // v has two elements and takes columns 0 and 1, x takes column 2, and adding v again changes
    // nothing.
    for (Expression const& variable : {v, x, v})
        numbering.add(variable.path(), types);
    EXPECT_EQ(numbering.element(1), scalar_index_of(v, 1));
    EXPECT_EQ(numbering.element(2), x);
    EXPECT_EQ(numbering.find(x.path())->first, 2);

    Linearizer const linear(system, system.values(), "partial", {numbering.vars()}, types);
    JacobianBuilder rows = linear.builder();
    rows.row(5 * sin(v) + w);
    // Listed column by column, two rows each. The derivative of 5*sin(v) is not constant, so its
    // diagonal shows ones, while w = x/4 gives 0.25 in both rows.
    EXPECT_THAT(linear.constantsOrOnes(rows, numbering.vars()).dense(), ElementsAre(1, 0, 0, 1, 0.25, 0.25));
    // The observable partial0 blocks that name, so the new value becomes partial1.
    EXPECT_THAT(names(linear.values()), ElementsAre("x", "v", "k", "w", "partial1"));
}

TEST(ExpandIntermediateDots, LeavesNoDotOfAnIntermediateAndKeepsTheValue)
{
    for_random_real_expressions(300, {}, [](RandomCase const& c) {
        ValueMap values = c.system.values();
        values.insert(path("whole"), Intermediate(c.expression));
        System const system = c.system.withValues(values);

        Expression const expanded = expansion(system)(dot(ref("whole")));
        for_each_node(expanded, Kind::Dot, [&](Expression const& e) {
            EXPECT_FALSE(values.at(used_path(e).local()).is<Intermediate>()) << e;
        });
        EXPECT_TRUE(nearlyEqual(c.point(expanded), c.point(der(c.expression)), 1e-5));
    });
}

TEST(ExpandIntermediateDots, ExpandsEachLinkOfAChainOnce)
{
    Model m;
    Expression const x = m.variable("x");
    Expression w = x, expected = dot(x, 2);
    // Each link uses the previous one twice, so written out the result would have 2^100000 terms;
    // this finishes only if each link is expanded once and shared.
    for (int i = 0; i < 100'000; ++i) {
        w = m.intermediate("w" + std::to_string(i), w + w);
        expected = expected + expected;
    }
    // A plain bool keeps a failing test from printing the huge expressions.
    EXPECT_TRUE(expansion(m.system())(dot(w, 2)) == expected);
}

} // namespace
} // namespace mf::core
