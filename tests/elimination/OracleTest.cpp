/*
 * Tests the comparison of solutions that the elimination tests build on. It must accept a system
 * compared with itself and two correct eliminations, and refuse a set of slightly wrong ones.
 */
#include "support/RandomNetworks.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(RandomNetworks, AreSquareAndHaveTheirOwnSolutions)
{
    for_random_networks(50, [](System const& network) {
        EXPECT_EQ(equation_count(network), unknown_count(network));
        EXPECT_TRUE(sameSolutions(network, network));
    });
}

TEST(SameSolutions, NoticesAWrongElimination)
{
    // The equations give a = -2x, so a correct elimination either defines a that way or writes -2x
    // wherever a was read.
    Model m;
    auto const [a, x] = m.variables("a", "x");
    m.equations(a + 2 * x, dot(x) - a);
    m.check(model_assert(lt(a, 0)));

    auto const result = [&](std::optional<Expression> const& definition, Expression const& use,
                            Expression const& checked) {
        Model out;
        out.variable("x");
        if (definition)
            out.intermediate("a", *definition);
        out.equation(dot(x) - use);
        out.check(model_assert(lt(checked, 0)));
        return out.system();
    };
    EXPECT_TRUE(sameSolutions(m.system(), result(-2 * x, a, a)));
    EXPECT_TRUE(sameSolutions(m.system(), result({}, -2 * x, -2 * x)));

    // The last case still has one equation, but with a = -2x it reads -2x + 2x = 0, which leaves x
    // free.
    for (System const& wrong :
         {result(2 * x, a, a), result(ToArray(-2 * x), a, a), result({}, 2 * x, -2 * x),
          result({}, -2 * x, 2 * x), result({}, -2 * x, a), result(-2 * x, a, a).withEquations({}),
          result(-2 * x, a, a).withEquations({Equation(a + 2 * x)})})
        EXPECT_FALSE(sameSolutions(m.system(), wrong)) << wrong;
}

} // namespace
} // namespace mf::core
