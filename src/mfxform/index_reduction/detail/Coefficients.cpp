/*
 * Decides whether a Jacobian entry is a fixed real number, and which. An entry must pass two
 * tests: it has to evaluate with the then branch taken in its conditionals, and isConstant must
 * confirm that it is built from literals and that the choice of branch makes no difference.
 * Failure of either gives an empty result, which means unknown and not zero.
 */
#include "mfxform/index_reduction/detail/Coefficients.hpp"

#include "mfxform/platform/system/ConstantEvaluator.hpp"

namespace mf::core::index_reduction {
namespace {

std::optional<double> as_real(Constant const& constant)
{
    return constant.is<double>() ? std::optional(constant.get<double>()) : std::nullopt;
}

} // namespace

Coefficients::Coefficients(ScalarView const& view, Notes const& notes, Provider const& provider)
    : mView(view),
      mEvaluator(constant_evaluator(view.values(), notes, defaultWarningHandleFcn(), provider)),
      mHoldsDot(holding(only(Kind::Dot), view.values())),
      mIsConstant([this](Expression const& e, Verdicts&) { return isConstant(e); }),
      mTakeThenBranches(Kind::Conditional, [](Expression const& e, Rewriter& recurse) {
          // Recurses into the branch it keeps, so that conditionals nested there are replaced too.
          return recurse(e.get<Conditional>().thenValue());
      })
{
}

std::optional<double> Coefficients::operator()(Expression const& entry)
{
    Expression const e = mView.normalize(entry);
    if (Constant const* literal = e.asConstant())
        return as_real(*literal);
    // Entries with a Dot are turned away before the evaluator sees them.
    std::optional<double> const value = mHoldsDot(e) ? std::nullopt : valueOnThenBranches(e);
    return value && mIsConstant(e) ? value : std::nullopt;
}

bool Coefficients::isConstant(Expression const& e)
{
    if (e.is(only(Kind::ScalarIndex, Kind::Concatenate, Kind::Time, Kind::Dot)))
        return false;
    if (e.is(Kind::Conditional))
        return hasEqualBranches(e.get<Conditional>());
    if (e.is(op::Id::MatrixProduct))
        return mIsConstant(mView.expandProduct(e));
    if (!e.is(Kind::Reference))
        return mIsConstant.allOperands(e);

    // A reference counts only through the definition of an intermediate. This is what keeps out
    // parameters, even those whose value is known.
    return mView.value(e.path()).is<Intermediate>() &&
           mIsConstant.definition(e.path(), [&] { return mView.simplifiedDefinition(e.path()); });
}

bool Coefficients::hasEqualBranches(Conditional const& choice)
{
    if (!mIsConstant(choice.thenValue()) || !mIsConstant(choice.elseValue()))
        return false;
    std::optional<double> const thenValue = valueOnThenBranches(choice.thenValue());
    // Two unknown values would compare equal, hence the test of thenValue first. Branches of 2 and
    // 2 pass, 2 and 3 do not, and neither do two NaNs.
    return thenValue && thenValue == valueOnThenBranches(choice.elseValue());
}

std::optional<double> Coefficients::valueOnThenBranches(Expression const& e)
{
    try {
        std::optional<Constant> const value = mEvaluator.tryEvaluate(mTakeThenBranches(e));
        return value ? as_real(*value) : std::nullopt;
    } catch (std::exception const&) {
        return std::nullopt; // one of the host's functions has refused its arguments
    }
}

} // namespace mf::core::index_reduction
