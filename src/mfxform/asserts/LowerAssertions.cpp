#include "mfxform/asserts/LowerAssertions.hpp"

#include "mfxform/asserts/UniqueAsserts.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/ExemptValues.hpp"
#include "mfxform/frame/ScalarizedAsserts.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

#include <algorithm>

namespace mf::core {
namespace {

/// What leaves a definition that is exempt from domain checks must take the exemption along.
ValueMap lower_in_values(System const& system, LowerAssertion const& lower)
{
    // Only a definition that holds an Assertion gives anything up, and most maps hold none: the kinds
    // beside the values tell so, and spare the search for exempt values and a copy of the map.
    ValueMap const& values = system.values();
    if (std::ranges::none_of(values,
                             [](auto const& entry) { return entry.second.contains(Kind::Assertion); }))
        return values;
    HashSet<ValuePath> const exempt = exempt_values(system);
    auto const lowerExempt = [&](Expression const& e) {
        return lower(Tag(e, NoImplicitAsserts())).operand(0);
    };
    return transformValues(values, [&](ValuePath const& path, Value const& value) {
        return exempt.contains(path) ? mapValue(value, lowerExempt) : mapValue(value, lower);
    });
}

/// The collectors enter no function body. So an Assertion in the body of an inline function moves out to
/// each call, over the call's own arguments, where the collectors find it like any other.
class CallsAsserting {
public:
    Expression operator()(Expression const& e) { return mRewriter(e); }
    KindSet handled() const { return mRewriter.handled(); }

private:
    Expression lift(Expression const& e, Rewriter& recurse)
    {
        Expression const call = recurse.operands(e);
        Function const& function = call.get<FunctionCall>().function();
        Expression const body = recurse(function.value());
        if (!body.contains(Kind::Assertion))
            return body.isSameNode(function.value())
                       ? call
                       : FunctionCall(Function(function.ids(), body, function.partialDerivatives()),
                                      call.operands());

        Vector<Assert> inBody;
        FunctionCall const bare(
            Function(function.ids(), LowerAssertion(inBody)(body), function.partialDerivatives()),
            call.operands());
        Vector<Assert> atCall;
        for (Assert const& check : inBody)
            atCall.push_back(check.withPred(FunctionExpansion()(bare, check.pred())));
        return Assertion(bare, atCall);
    }

    Rewriter mRewriter{Kind::FunctionCall,
                       [this](Expression const& e, Rewriter& recurse) { return lift(e, recurse); }};
};

} // namespace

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
    Vector<Assert> general, initial, dropped;
    LowerAssertion const toGeneral(general, types), toInitial(initial, types), toDropped(dropped, types);

    CallsAsserting callsAsserting;
    System const called = mapSystem(system, callsAsserting);
    System lowered = called.withValues(lower_in_values(called, toGeneral));
    lowered = mapSystem(lowered, toInitial, Parts::InitialEquations);
    if (mInnerLoop)
        lowered = mapSystem(lowered, toDropped, Parts::Events);
    lowered = mapSystem(lowered, toGeneral, all_but(Parts::Values));

    for (Assert const& check : initial)
        general.push_back(add_flag(check, MFFlagStrings::initialFlag()));
    return UniqueAsserts{}(add_scalarized_assert(lowered, general, types));
}

} // namespace mf::core
