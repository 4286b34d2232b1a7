/*
 * Integrates an expression by rebuilding it with each sine or cosine replaced by its integral.
 * Calls recurse through operands and the definitions of intermediates, with a memo for each, and
 * one term that cannot be integrated makes the whole result empty.
 */
#include "mfxform/scaling/detail/SinusoidIntegrator.hpp"

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/values/ScalarFactor.hpp"

namespace mf::core::irhc {

SinusoidIntegrator::SinusoidIntegrator(System const& system, ValueMap values, ExpressionType const& types)
    : mValues(std::move(values)),
      mPieces(SecondaryVariableFactoryBuilder("piece")(system.observables())(mValues)),
      mSplitByTime(system_extractor(
          mValues, system_types(mValues, types), constant_test(mValues),
          [](Expression const& e) { return e.is(Kind::Time); }, mPieces)),
      mAtUnitTime(constant_evaluator(ValueLookup(mValues).with(mPieces), system.notes(),
                                     defaultWarningHandleFcn(), types.provider()))
{
    // At time 1 the part k * time has the value k, which is how frequencyOf reads the frequency.
    mAtUnitTime.time(1.0);
}

std::optional<Expression> SinusoidIntegrator::operator()(Expression const& e)
{
    if (ValuePath const* path = e.asPath())
        if (Expression const* definition = intermediate_definition(mValues, *path))
            return mDefinitions(*path, [&] { return (*this)(*definition); });
    return mNodes(e, [&] { return is_sinusoid(e) ? integrateTerm(e) : integrateOperands(e); });
}

std::optional<Expression> SinusoidIntegrator::integrateOperands(Expression const& e)
{
    // Holds only for expressions linear in the sinusoids. A leaf has no operands and comes back as
    // it is, so 2 * cos(3 * time) keeps its factor 2, but a constant summand would stay
    // unintegrated.
    Expressions integrals;
    for (Expression const& operand : e.operands()) {
        std::optional<Expression> const integral = (*this)(operand);
        if (!integral)
            return std::nullopt;
        integrals.push_back(*integral);
    }
    return operands(e, integrals);
}

std::optional<Expression> SinusoidIntegrator::integrateTerm(Expression const& sinusoid) const
{
    Expression const& phase = sinusoid.operand(0);
    std::optional<double> const frequency = frequencyOf(phase);
    // A frequency of 0 would mean a division by zero below. For cos(3 * time + 2) the frequency is
    // 3 and the result sin(3 * time + 2) / 3.
    if (!frequency || *frequency == 0)
        return std::nullopt;
    return sinusoid.is(op::Id::Cos) ? sin(phase) / *frequency : -(cos(phase) / *frequency);
}

std::optional<double> SinusoidIntegrator::frequencyOf(Expression const& phase) const
{
    auto const [offset, inTime, remainder] = mSplitByTime(phase);
    if (remainder || !inTime)
        return std::nullopt;
    return extract_scalar_factor(mAtUnitTime(*inTime), ExpressionType::defaultSymbolTypeFcn(), Var(Time()));
}

} // namespace mf::core::irhc
