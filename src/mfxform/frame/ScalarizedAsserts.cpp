#include "mfxform/frame/ScalarizedAsserts.hpp"

#include "mfxform/platform/expr/LowerAssertion.hpp"

namespace mf::core {

System add_scalarized_assert(System const& system, Vector<Assert> const& asserts, ExpressionType const& types)
{
    Vector<Assert> all = system.asserts();
    all.append(scalarize_assert(asserts, types));
    return system.withAsserts(std::move(all));
}

} // namespace mf::core
