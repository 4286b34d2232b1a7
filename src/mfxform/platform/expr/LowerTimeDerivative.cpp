/*
 * Replaces a Der by differentiating its operand node by node. lowered first clears the operand of
 * inner Ders, then takes the rate once per level; rate gets a rule for the node and apply carries
 * it out, asking rate again for the operands. A rate of zero travels as an empty optional, so
 * vanishing summands drop out and a zero is written only where a value is needed. Rates stay in
 * the State's memo between calls and depend on its two checkers, so the setters build a new State.
 */
#include "mfxform/platform/expr/LowerTimeDerivative.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Output.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/expr/Var.hpp"
#include "mfxform/platform/expr/detail/DerivativeRules.hpp"

namespace mf::core {
namespace {

using detail::DerivativeRule;
using detail::Slope;

/// A time derivative, real and of its expression's shape. A zero is absent.
using Rate = std::optional<Expression>;

Expression real_zero(Type const& type)
{
    if (!type.isTuple())
        return make_constant(type.withBase(ElementType::Real));
    Expressions zeros;
    for (Type const& element : type.elements())
        zeros.push_back(real_zero(element));
    return Join(zeros);
}

// Two empty lists mean a zero rate, so none is given; with only subtracted summands, their sum is
// negated.
Rate difference(Expressions const& added, Expressions const& subtracted)
{
    if (subtracted.empty())
        return added.empty() ? Rate() : sum_of(added);
    return added.empty() ? -sum_of(subtracted) : sum_of(added) - sum_of(subtracted);
}

/// The summand that a slope makes of a rate, but for its sign.
Expression summand(Slope const& slope, Expression rate)
{
    // A rate of 1, as time has, leaves the factor alone: factor 3 and divisor y give 3 / y, not 3
    // * 1 / y.
    if (slope.factor)
        rate = rate == Expression(1) ? *slope.factor : *slope.factor * rate;
    if (slope.divisor)
        rate = rate / *slope.divisor;
    // Summing comes last, so that it adds up the elements after they are weighted.
    return slope.isSummed ? Accum(accum::Id::Sum, rate) : rate;
}

} // namespace

class LowerTimeDerivative::State {
public:
    State(ExpressionType types, ExpressionVariability variabilities)
        : types(std::move(types)),
          variabilities(std::move(variabilities)),
          lower(
              Kind::Der, [this](Expression const& e, Rewriter&) { return lowered(e.get<Der>()); },
              Visit::OncePerLargeNode)
    {
    }

    ExpressionType const types;
    ExpressionVariability const variabilities;
    Rewriter lower;

private:
    Expression lowered(Der const& der)
    {
        Expression e = lower(der.in());
        // Level 2 of a reference gives its Dot in the first pass and the next higher Dot in the
        // second; level 0 gives the operand itself.
        for (std::size_t level = 0; level < der.level(); ++level)
            e = orZero(rate(e), e);
        return e;
    }

    Expression orZero(Rate const& rate, Expression const& of) const
    {
        return rate ? *rate : real_zero(types(of));
    }

    Rate rate(Expression const& e)
    {
        return mRates.ifLarge(e, [&]() -> Rate {
            // This stops before a rule is asked for, so an expression that does not vary
            // continuously is not searched further and cannot raise InvalidOperand.
            if (variabilities(e) < Variability::Continuous)
                return std::nullopt;
            Type const type = types(e);
            if (!type.isTuple() && type.base() == ElementType::Logical)
                return std::nullopt;
            Rate const result = apply(detail::derivative_rule(e, types), e);
            return result && !type.isTuple() ? conformed(*result, type) : result;
        });
    }

    Rate apply(DerivativeRule const& rule, Expression const& e)
    {
        using enum DerivativeRule::Form;
        switch (rule.form) {
        case Variable: return ofVariable(*as_var(e));
        case Flat: return std::nullopt;
        case Weighted: return weighted(e);
        // Operand 0, the condition, is not differentiated.
        case Choice: return overRates(e, 1, 2);
        case Linear: return overRates(e, 0, detail::linear_operands(e).size());
        case MatrixProduct: return ofMatrixProduct(e.operand(0), e.operand(1));
        case Equivalent: return rate(lower(rule.equivalent));
        case Opaque: break;
        }
        // The error names the node at which the recursion stopped, which may lie deep inside the
        // operand of the Der.
        throw InvalidOperand(e);
    }

    static Expression ofVariable(Var const& var)
    {
        return var.isTime() ? 1 : id(Var(var.path(), var.order() + 1));
    }

    Rate weighted(Expression const& e)
    {
        Expressions added, subtracted;
        for (std::size_t i = 0; i < e.operands().size(); ++i) {
            // The rate is asked for before the slope, so that a missing slope matters only for an
            // operand that varies.
            Rate const operandRate = rate(e.operand(i));
            if (!operandRate)
                continue;
            std::optional<Slope> const slope = detail::slope(e, i, types);
            // The fallback covers the whole node, so the summands gathered so far are dropped.
            if (!slope)
                return apply(detail::fallback_rule(e), e);
            (slope->isNegative ? subtracted : added).push_back(lower(summand(*slope, *operandRate)));
        }
        return difference(added, subtracted);
    }

    /// The same node over the rates of `count` operands.
    Rate overRates(Expression const& e, std::size_t first, std::size_t count)
    {
        std::vector<Rate> rates;
        for (Expression const& operand : e.operands().subspan(first, count))
            rates.push_back(rate(operand));
        if (std::ranges::none_of(rates, &Rate::has_value))
            return std::nullopt;

        Expressions replaced(e.operands().begin(), e.operands().end());
        // The node needs all its operands, so once one of them has a rate, a zero is written for
        // those that have none.
        for (std::size_t i = 0; i < count; ++i)
            replaced[first + i] = orZero(rates[i], e.operand(first + i));
        return operands(e, replaced);
    }

    // The factors keep their sides, since a matrix product does not commute.
    Rate ofMatrixProduct(Expression const& left, Expression const& right)
    {
        Expressions summands;
        if (Rate const leftRate = rate(left))
            summands.push_back(matrix_product(*leftRate, right));
        if (Rate const rightRate = rate(right))
            summands.push_back(matrix_product(left, *rightRate));
        return difference(summands, {});
    }

    /// A summand that was left out may have been the one that gave the shape, or made the sum real.
    Expression conformed(Expression rate, Type const& wanted) const
    {
        Type const found = types(rate);
        if (found.base() != ElementType::Real)
            rate = Conversion(ElementType::Real, rate);
        if (wanted.isScalar())
            return found.isScalar() ? rate : scalar_index_of(rate, 0);
        if (found.isArray() && found.size() == wanted.size())
            return rate;
        // If only a scalar summand of a 2 by 2 sum varies, its rate arrives here as a scalar and
        // is repeated to 2 by 2.
        return wanted.numElements() == 1 ? ToArray(rate) : repeated(rate, wanted.size());
    }

    NodeMemo<Rate> mRates;
};

LowerTimeDerivative::InvalidOperand::InvalidOperand(Expression const& operand)
    : Cloneable(qvf::platform_message("InvalidOperand", {to_string(operand, messageDepth)}))
{
}

LowerTimeDerivative::LowerTimeDerivative(ExpressionType types, ExpressionVariability variabilities)
    : mState(std::make_shared<State>(std::move(types), std::move(variabilities)))
{
}

Expression LowerTimeDerivative::operator()(Expression const& e) const
{
    return mState->lower(e);
}

// The reference points into the State, which a setter replaces, so copy the checker if it has to
// last beyond that.
ExpressionType const& LowerTimeDerivative::typeChecker() const
{
    return mState->types;
}

void LowerTimeDerivative::typeChecker(ExpressionType types)
{
    *this = LowerTimeDerivative(std::move(types), variabilityChecker());
}

ExpressionVariability const& LowerTimeDerivative::variabilityChecker() const
{
    return mState->variabilities;
}

void LowerTimeDerivative::variabilityChecker(ExpressionVariability variabilities)
{
    *this = LowerTimeDerivative(typeChecker(), std::move(variabilities));
}

} // namespace mf::core
