/*
 * Differentiates expressions by time, after a memoised check has turned down those that have no
 * derivative here. The check recurs through operands, intermediates and the elements of matrix
 * products. What passes is lowered from a Der, normalised, and freed of the Dots of intermediates.
 * The view is held by reference and must outlive the object.
 */
#include "mfxform/index_reduction/detail/TimeDerivatives.hpp"

#include "mfxform/index_reduction/PathAndOrder.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <regex>

namespace mf::core::index_reduction {
namespace {

/// The first in depth-first order; null if there is none.
Expression const* find_external_call(Expression const& root)
{
    auto const holdsCall = [](Expression const& e) { return e.contains(Kind::ExternalCall); };
    if (!holdsCall(root))
        return nullptr;
    Expression const* e = &root;
    // As long as the node is no call itself, one of its operands holds one, so the search among
    // them cannot fail.
    while (!e->is(Kind::ExternalCall))
        e = &*std::ranges::find_if(e->operands(), holdsCall);
    return e;
}

bool is_table_lookup(Function const& function)
{
    static std::regex const lookups(
        "tlu2_[1-4]d_(linear|akima)_(linear|nearest)_(value|([2-3]_order_)?derivatives)");
    // The first call in the body decides, and its whole name must match:
    // tlu2_2d_akima_nearest_value does, but the same with 5d does not.
    Expression const* call = find_external_call(function.value());
    return call && std::regex_match(call->get<ExternalCall>().name().str(), lookups);
}

} // namespace

TimeDerivatives::TimeDerivatives(ScalarView const& view)
    : mView(view),
      mVariabilities(system_variabilities(view.values())),
      mLowerDers(view.types(), mVariabilities),
      mExpandDots(view.values(), mLowerDers),
      mIsDifferentiable([this](Expression const& e, Verdicts&) { return isDifferentiable(e); })
{
}

std::optional<Expression> TimeDerivatives::operator()(Expression const& e)
{
    if (!mIsDifferentiable(e))
        return std::nullopt;
    try {
        // Simplifying first spares the expansion of intermediates whose Dots are multiplied by zero.
        Expression const derivative = mView.normalize(mLowerDers(Der(1, e)));
        // Expansion puts new terms in place of Dots, which need normalising again. If it gives
        // back the same node, nothing was replaced and the second pass is spared.
        Expression const expanded = mExpandDots(derivative);
        return expanded.isSameNode(derivative) ? derivative : mView.normalize(expanded);
    } catch (LowerTimeDerivative::InvalidOperand const&) {
        // The lowering may still refuse an operand that the check let through; that too means no
        // derivative.
        return std::nullopt;
    }
}

bool TimeDerivatives::isDifferentiable(Expression const& e)
{
    if (e.is(only(Kind::ExternalCall, Kind::Der, Kind::Integ, Kind::Delay, Kind::TransferFunction)))
        return false;
    if (e.is(Kind::Reference))
        return isDifferentiableValue(e);
    if (e.is(Kind::Dot))
        return mView.value(PathAndOrder::of(e).path).is<Continuous, Input>();
    if (e.is(Kind::FunctionCall))
        return is_table_lookup(e.get<FunctionCall>().function());
    // The base is judged as a whole, whichever element is taken.
    if (e.is(Kind::ScalarIndex))
        return mIsDifferentiable(e.get<ScalarIndex>().base());
    // Judged by its normalised elements, from which factors multiplied by zero may have dropped
    // out.
    if (e.is(op::Id::MatrixProduct))
        return mIsDifferentiable(mView.expandProduct(e));
    return mIsDifferentiable.allOperands(e);
}

bool TimeDerivatives::isDifferentiableValue(Expression const& reference)
{
    Value const& value = mView.value(reference.path());
    switch (value.id()) {
    case ValueKind::Continuous: return true;
    case ValueKind::Delayed: return false;
    case ValueKind::Input: return value.get<Input>().type().size().size() <= 2;
    // The simplified definition is judged, so a part that simplifying removes does not count
    // against it.
    case ValueKind::Intermediate:
        return mIsDifferentiable.definition(reference.path(),
                                            [&] { return mView.simplifiedDefinition(reference.path()); });
    default:
        // A parametric value does not change with time. Of those that vary more, an integer one
        // passes and a real one is refused.
        return mVariabilities(reference) <= Variability::Parametric ||
               mView.types()(reference).base() != ElementType::Real;
    }
}

} // namespace mf::core::index_reduction
