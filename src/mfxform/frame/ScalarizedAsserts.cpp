/*
 * Applies assertion lowering to equations, and appends scalarized asserts to a copy of a system's
 * list, so the system passed in keeps its own.
 */
#include "mfxform/frame/ScalarizedAsserts.hpp"

#include "mfxform/frame/SystemMappers.hpp"

namespace mf::core {

Vector<Equation> lowerAssertionsInEquations(LowerAssertion const& lower, Vector<Equation> const& equations)
{
    return mapEquations(equations, lower);
}

System add_scalarized_assert(System const& system, Vector<Assert> const& asserts, ExpressionType const& types)
{
    Vector<Assert> all = system.asserts();
    all.append(scalarize_assert(asserts, types));
    return system.withAsserts(std::move(all));
}

} // namespace mf::core
