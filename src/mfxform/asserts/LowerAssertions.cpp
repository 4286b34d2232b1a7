#include "mfxform/asserts/LowerAssertions.hpp"

#include "mfxform/asserts/UniqueAsserts.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/ScalarizedAsserts.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

namespace mf::core {

SystemBundle LowerAssertions::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"LowerAssertions", {"CheckBasic"}}, mProvider,
                            std::bind_front(&LowerAssertions::systemXform, this));
}

System LowerAssertions::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System LowerAssertions::systemXform(System const& system, ExpressionType const& types) const
{
    System lowered = system;
    auto const takeAssertsOf = [&](Parts parts) {
        Vector<Assert> taken;
        LowerAssertion const lower(taken, types);
        lowered = mapSystem(lowered, lower, parts);
        return taken;
    };

    if (mInnerLoop)
        takeAssertsOf(Parts::Events);
    Vector<Assert> asserts = takeAssertsOf(all_but(Parts::InitialEquations));
    for (Assert const& check : takeAssertsOf(Parts::InitialEquations))
        asserts.push_back(add_flag(check, MFFlagStrings::initialFlag()));
    return UniqueAsserts{}(add_scalarized_assert(lowered, asserts, types));
}

} // namespace mf::core
