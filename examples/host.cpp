/*
 * Writes a small system directly as values and equations, sends it through BasicXform and then
 * ContinuousXform, and prints the result. What comes out is spread over four places: remaining
 * equations, definitions held by the values, zero crossings and asserts.
 */
#include <mfxform/drivers/BasicXform.hpp>
#include <mfxform/drivers/ContinuousXform.hpp>
#include <mfxform/platform/expr/Algebra.hpp>

#include <iostream>

using namespace mf::core;

int main()
{
    // A tank that is filled at the rate q, and drains through a hole in its bottom.
    Expression const level = ValuePath("level");
    Expression const speed = ValuePath("speed");
    Expression const outflow = ValuePath("outflow");
    Expression const q = ValuePath("q");
    Continuous const unknown(Priority::Unresolved, 1.0, 1e-6);

    ValueMap const values{{level.path(), unknown},
                          {speed.path(), unknown},
                          {outflow.path(), unknown},
                          {q.path(), Input(Type::scalar())}};
    // Three equations for the three unknowns, as q is an input. At level 4 and q = 1 the speed is
    // 2 and the outflow 0.5, so the level rises at 0.5. The max keeps a negative level out of the
    // square root.
    Vector<Equation> const equations{Equation{Der(1, level) - q + outflow}, Equation{outflow - 0.25 * speed},
                                     Equation{speed - sqrt(max(level, 0))}};
    System const tank = System().withValues(values).withEquations(equations);

    System const out = ContinuousXform{}(BasicXform{}(tank));

    for (Equation const& equation : out.equations())
        std::cout << "0 = " << equation.expression() << '\n';
    for (auto const& [path, value] : out.values())
        if (value.definition())
            std::cout << name(value.id()) << ' ' << path << " = " << *value.definition() << '\n';
    for (Zc const& crossing : out.zcs())
        std::cout << "watch " << crossing.expression() << '\n';
    for (Assert const& check : out.asserts())
        std::cout << "assert " << check.pred() << '\n';
}
