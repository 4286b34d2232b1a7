#pragma once

#include "mfxform/platform/expr/Assert.hpp"
#include "mfxform/platform/expr/ExpressionEvaluator.hpp"

namespace mf::core {

/// The type of the asserts that guard an operator's domain.
constexpr AssertType pow_assert_behavior()
{
    return AssertType::Error;
}

/// Gives the domain checks of the divisions, powers, roots, logarithms, asin and acos in an expression.
///
/// Inner operators come first, then from left to right, each node once. A check stands under the
/// innermost origin around its operator, and may be an array. It is guarded by the conditions under
/// which its operator can affect the result: those of the conditionals around it, and the earlier
/// operands of And and Or. A check that literals already meet, as in x/2 or x^2, is left out.
///
/// It follows no reference, enters no function body, and skips all under a NoImplicitAsserts tag.
class ImplicitAsserts {
public:
    ImplicitAsserts(ExpressionType types, AssertType type) : mTypes(std::move(types)), mType(type) {}

    Vector<Assert> operator()(Expression const& e) const;

private:
    std::optional<Expression> unlessMet(Expressions const& alternatives) const;

    ExpressionType mTypes;
    AssertType mType;
    ExpressionEvaluator mLiterals;
};

} // namespace mf::core
