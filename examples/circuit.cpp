// Builds an RC circuit through the public API and prints its equations.

#include <mfxform/platform/expr/Algebra.hpp>
#include <mfxform/platform/system/System.hpp>

#include <iostream>

using namespace mf::core;

int main()
{
    ValuePath const v("v");
    ValuePath const i("i");
    Continuous const unknown(Priority::None, 0.0, 1e-6);
    System const circuit =
        System()
            .withValues({{v, unknown}, {i, unknown}})
            .withEquations({Equation{1e-3 * dot(v) - i}, Equation{v + 100 * Expression(i) - 5}});
    for (Equation const& equation : circuit.equations())
        std::cout << equation.expression() << " = 0\n";
}
