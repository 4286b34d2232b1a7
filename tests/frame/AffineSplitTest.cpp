/*
 * Splits the expressions of a two-equation system into an affine part and a rest, then splits that
 * rest again under different rules for what counts as a coefficient and a term.
 */
#include "mfxform/frame/AffineSplit.hpp"

#include "mfxform/platform/system/ContainsExpression.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(AffineSplit, NamesItsPiecesAfreshAndCanSplitThemAgain)
{
    Model m;
    auto const [x, y] = m.variables("x", "piece0");
    // A variable already holds piece0 and an observable piece1, so new names have to avoid both
    // kinds; the second split ends up with piece3 and piece4.
    m.observable("piece1", x);
    m.equations(m.intermediate("w", dot(x) + 2 * x + sin(y)), dot(y));
    System const system = m.system();
    ValueMap values = system.values();
    // Both calls share values, which the split extends, so the second one finds the pieces of the
    // first there.
    auto const split = [&](OptionalExpressions const& expressions, auto isCoefficient, auto isTerm) {
        return affineSplit(expressions, system.observables(), values, isCoefficient, isTerm, {}, noProvider);
    };

    AffineParts const first = split(expressionsOf(system.equations()), free_of(Kind::Dot, values),
                                    [](Expression const& e) { return e.is(Kind::Dot); });
    AffineParts const second =
        split(first.constantPart, is_scalar_constant, [&](Expression const& e) { return e == ref("x"); });

    EXPECT_THAT(first.affinePart, ElementsAre(dot(x), dot(y)));
    EXPECT_THAT(second.affinePart, ElementsAre(ref("piece3"), std::nullopt));
    EXPECT_THAT(second.remainder, ElementsAre(ref("piece4"), std::nullopt));
    EXPECT_EQ(text(values.at(path("piece3"))), "Intermediate(2*x)");
}

} // namespace
} // namespace mf::core
