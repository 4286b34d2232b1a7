/*
 * Brings expressions to a wanted type while keeping literals literal and small. `conformed` sends
 * constants to a folding helper and wraps other expressions in conversion, repetition or reshape
 * nodes as needed. `reduced_operation` builds on it: it forms the operation from the operands that
 * are left, works out the type this has, and conforms it to the type of the whole.
 */
#include "mfxform/platform/expr/Literals.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"

#include <algorithm>

namespace mf::core {
namespace {

Expression conformed_constant(Constant const& constant, Type const& to)
{
    Constant const converted = lang::core::arithmetic::convert(constant, to.base());
    if (to.isScalar())
        return converted;
    // With equal counts only the shape changes, whatever the size; the limit below concerns
    // literals that would have to grow.
    if (converted.numElements() == to.numElements())
        return converted.reshaped(to.size());
    // A zero of 1024 elements is still expanded, while one of 1025 becomes a UniformArray that
    // holds a single number.
    if (to.numElements() > largestExpandedLiteral)
        return UniformArray(to.size(), converted.element(0));
    return lang::core::arithmetic::conform(converted, to);
}

} // namespace

Constant const* tagged_constant(Expression const& e)
{
    return pop_tags(e).asConstant();
}

bool is_uniformly(Expression const& e, double number)
{
    Expression const& bare = pop_tags(e);
    if (bare.is(Kind::UniformArray))
        return bare.get<UniformArray>().value().allEqual(number);
    return bare.is(Kind::Constant) && bare.constant().allEqual(number);
}

Expression zero_of(Type const& type)
{
    return conformed_constant(Constant(0.0), type);
}

Expression conformed(Expression const& e, Type const& from, Type const& to)
{
    // The number of dimensions is compared as well, since a difference in that alone still needs
    // the Reshape below.
    if (to.isTuple() || (from == to && from.size().size() == to.size().size()))
        return e;
    if (Constant const* constant = tagged_constant(e))
        return conformed_constant(*constant, to);

    Expression const converted = from.base() == to.base() ? e : Conversion(to.base(), e);
    if (from.size() != to.size())
        return repeated(converted, to.size());
    if (from.size().size() != to.size().size())
        return Reshape(converted, to.size());
    return from.isScalar() && to.isArray() ? ToArray(converted) : converted;
}

// At least one operand must remain, since the first one is read without a test.
Expression reduced_operation(op::Id id, std::span<TypedOperand const> remaining, Type const& whole)
{
    Expressions operands;
    Type shape = remaining.front().type;
    for (auto const& [expression, type] : remaining) {
        operands.push_back(expression);
        // An array replaces a scalar shape, and a larger array replaces one of a single element:
        // scalar, 1x1, 3x1 ends at 3x1.
        if (type.isArray() && (shape.isScalar() || (shape.numElements() == 1 && type.numElements() != 1)))
            shape = type;
    }

    // Converting afterwards would be too late: integers wrap around where reals do not.
    if (std::ranges::none_of(remaining, [&](auto const& o) { return o.type.base() == whole.base(); })) {
        Type const& first = remaining.front().type;
        operands.front() = conformed(operands.front(), first, first.withBase(whole.base()));
    }
    // A sum or product of one operand is that operand, but a negation without its Op would lose
    // the sign.
    bool const standsAlone = operands.size() == 1 && id != op::Id::Negate;
    // If x is a scalar left from a sum with a zero array of 3 elements, it is repeated to 3 here.
    return conformed(standsAlone ? operands.front() : Op(id, operands), shape.withBase(whole.base()), whole);
}

} // namespace mf::core
