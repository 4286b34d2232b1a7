/*
 * Checks two properties that several eliminations share, by running each of them on the same small
 * model. The passes are wrapped in one function type, so another pass can join a list without a
 * new test. Each result must keep the solutions of its input, besides having the expected shape.
 */
#include "mfxform/elimination/EliminateLinearEquations.hpp"
#include "mfxform/elimination/EqualVarElim.hpp"
#include "mfxform/elimination/OutputVarElim.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

using Elimination = std::function<System(System const&)>;

TEST(Eliminations, NeverMakeAnInitialValueDependOnItsOwnVariable)
{
    for (Elimination const& eliminate :
         {Elimination(EqualVarElim(noProvider)), Elimination(EliminateLinearEquations(noProvider))}) {
        // The initial value of x is y + 1. If y = 2 * x were substituted, x would start from 2 * x
        // + 1, so that equation has to stay beside the one for dot(x). With the input u instead of
        // x there is no cycle, and y goes.
        for (bool const closesCycle : {false, true}) {
            Model m;
            auto const [y, z] = m.variables("y", "z");
            Expression const start = m.intermediate("start", y + 1);
            Expression const x = m.add("x", Continuous(Priority::None, start, 1e-6));
            m.equations(dot(x) + z, y - 2 * (closesCycle ? x : m.input("u")), z - Time());

            System const out = eliminate(m.system());

            EXPECT_THAT(out.equations(), SizeIs(closesCycle ? 2 : 1));
            EXPECT_TRUE(sameSolutions(m.system(), out));
        }
    }
}

TEST(Eliminations, KeepAVariableRealThatEqualsAnInteger)
{
    for (Elimination const& eliminate :
         {Elimination(OutputVarElim(noProvider)), Elimination(EliminateLinearEquations(noProvider))}) {
        Model m;
        auto const [x, y] = m.variables("x", "y");
        Expression const v = m.variable("v", zeros(2));
        m.equations(m.input("n", Type::scalar(ElementType::Int32)) - x,
                    m.input("on", Type::scalar(ElementType::Logical)) - y,
                    v - m.input("counts", Type::array({2, 1}, ElementType::Int32)));

        System const out = eliminate(m.system());

        // The replaced variables become intermediates, and the comparison of solutions covers
        // their values for integer, logical and array inputs.
        EXPECT_THAT(names_of<Intermediate>(out), testing::IsSupersetOf({"x", "y"}));
        EXPECT_TRUE(sameSolutions(m.system(), out));
    }
}

} // namespace
} // namespace mf::core
