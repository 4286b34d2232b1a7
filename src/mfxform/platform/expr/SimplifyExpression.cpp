/*
 * Folds expressions from the leaves up. A memoizing Rewriter first simplifies the operands of a
 * foldable node and then hands the node to `fold`, which picks a branch, computes a literal value
 * or applies the rule of the operator. Those rules rely on simple operands and may call `fold`
 * again on what they build, but they do not go back to the Rewriter. The rules and the memo depend
 * on the ExpressionType held in State, so new types mean a new State. `RemoveNeutrals` has a
 * Rewriter of its own and keeps a node whose type would change.
 */
#include "mfxform/platform/expr/SimplifyExpression.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/expr/detail/NodeValues.hpp"

#include <algorithm>

namespace mf::core {
namespace {

namespace arithmetic = lang::core::arithmetic;

constexpr KindSet literalKinds = only(Kind::Constant, Kind::Colon, Kind::Eye, Kind::UniformArray);

constexpr KindSet foldableKinds =
    only(Kind::Op, Kind::Accum, Kind::Extrema, Kind::Conditional, Kind::ArrayConditional, Kind::BlockIndex,
         Kind::ArrayIndex, Kind::ScalarIndex, Kind::Concatenate, Kind::Reshape, Kind::Repmat,
         Kind::Conversion, Kind::ToArray);

bool is_literal(Expression const& e)
{
    // Tag is not one of the literal kinds, so the tags on top have to come off before the test.
    return pop_tags(e).is(literalKinds);
}

bool is_zero(Expression const& e)
{
    return is_uniformly(e, 0);
}

double neutral_element(Expression const& sumOrProduct)
{
    // Anything but Plus gets 1, so callers must make sure that the node is a Plus or a Times.
    return sumOrProduct.is(op::Id::Plus) ? 0 : 1;
}

/// The scalar of a UniformArray, or of a constant with one element.
std::optional<Constant> only_value(Expression const& e)
{
    // Tags are not looked through here, so the caller pops them first.
    if (e.is(Kind::UniformArray))
        return e.get<UniformArray>().value();
    if (e.is(Kind::Constant) && e.constant().numElements() == 1)
        return e.constant().element(0);
    return std::nullopt;
}

/// Whether an element of one factor of a product meets anything but zeros in the other, `constant`.
bool meets_nonzero(Expression const& product, std::size_t factor, std::size_t position,
                   Constant const& constant)
{
    if (product.is(op::Id::Times))
        return constant.real(position) != 0;
    // Entries are counted column by column. Take a constant with 2 rows and 3 columns: element 1
    // of a row vector to its left meets row 1, entries 1, 3 and 5; element 1 of a column vector to
    // its right meets column 1, entries 2 and 3.
    std::size_t const rows = constant.size().m();
    for (std::size_t k = 0; k < constant.size()[factor == 0 ? 1 : 0]; ++k)
        if (constant.real(factor == 0 ? position + k * rows : k + position * rows) != 0)
            return true;
    return false;
}

} // namespace

/// Works from the leaves up. Each rule takes a node whose operands are simple and gives a simple one.
class SimplifyExpression::State {
public:
    explicit State(ExpressionType expressionTypes) : types(std::move(expressionTypes)) {}

    ExpressionType const types;
    // The rule captures `this`, so a State has to stay where it was built; the owners therefore
    // share it by pointer.
    Rewriter simplify{foldableKinds,
                      [this](Expression const& e, Rewriter& recurse) { return fold(recurse.operands(e)); },
                      Visit::OncePerLargeNode};

private:
    Expression fold(Expression const& e) const
    {
        // Tested before the literals, because a literal condition is enough and the branches may
        // be anything.
        if (e.is(Kind::Conditional))
            return chosenBranch(e);
        // One repeated value is settled by the type of the result alone, so even a large array
        // need not be spelled out.
        if (e.is(only(Kind::Repmat, Kind::Reshape)))
            if (auto const value = only_value(pop_tags(e.operand(0))))
                return as(types(e), *value);
        // A node that would fail its check is returned at once and reaches none of the rules
        // below. Literals that are too large to expand do go on to them, so a large uniform zero
        // can still vanish from a sum.
        if (std::ranges::all_of(e.operands(), is_literal))
            if (auto const values = affordableValues(e))
                return detail::failed_check(e, *values) ? e : detail::node_value(e, *values);
        if (!e.is(Kind::Op))
            return e;

        // Merging comes before the search for neutrals because it can make one: x + 2 + (-2)
        // becomes x + 0 and then x. A matrix product is not merged, since its factors must not
        // change places.
        switch (e.get<Op>().op()) {
        case op::Id::Plus: return withoutNeutrals(withLiteralsMerged(e));
        case op::Id::Minus: return difference(e);
        case op::Id::Times: return product(withLiteralsMerged(e));
        case op::Id::MatrixProduct: return product(e);
        case op::Id::Divide: return quotient(e);
        default: return e;
        }
    }

    /// The values of literal operands, unless folding would spell out a large array.
    std::optional<Constants> affordableValues(Expression const& e) const
    {
        std::size_t spelledOut = 0;
        for (Expression const& operand : e.operands()) {
            // Constants are spelled out already and only counted; other literals would have to be
            // expanded to get their values, so a large one stops the folding.
            if (Constant const* constant = tagged_constant(operand))
                spelledOut += constant->numElements();
            else if (types(operand).numElements() > largestExpandedLiteral)
                return std::nullopt;
        }
        // These results can have more elements than all operands together. A constant column of
        // 100 times a constant row of 100 has 200 elements spelled out but 10000 in the result, so
        // it folds only if the limit is at least 10000.
        bool const mayGrow = e.is(only(Kind::Repmat, Kind::ArrayIndex)) || e.is(op::Id::MatrixProduct);
        if (mayGrow && types(e).numElements() > std::max(spelledOut, largestExpandedLiteral))
            return std::nullopt;

        Constants values;
        for (Expression const& operand : e.operands())
            values.push_back(detail::literal_value(pop_tags(operand)));
        return values;
    }

    Expression chosenBranch(Expression const& e) const
    {
        Constant const* condition = tagged_constant(e.operand(0));
        if (!condition)
            return e;
        // The branch may differ in type from the whole conditional, so the type is taken from the
        // conditional and the branch is brought to it.
        Type const whole = types(e);
        return as(whole, e.operand(condition->real() != 0 ? 1 : 2));
    }

    /// A simple expression in another type.
    Expression as(Type const& type, Expression const& e) const
    {
        // Conforming may wrap the expression in further nodes, and around a literal these would be
        // left unfolded.
        return refolded(conformed(e, types(e), type), e);
    }

    /// Folds the few nodes that were put around a simple expression, if that is a literal.
    Expression refolded(Expression const& wrapped, Expression const& core) const
    {
        if (!is_literal(core) || is_literal(wrapped))
            return wrapped;
        // The recursion ends at the literal itself, so the wrappers are folded from the inside
        // out.
        return fold(map_operands(wrapped, [&](Expression const& inner) { return refolded(inner, core); }));
    }

    Expression reduced(op::Id id, ExpressionList remaining, Type const& whole) const
    {
        std::vector<TypedOperand> operands;
        for (Expression const& operand : remaining)
            operands.push_back({operand, types(operand)});
        return reduced_operation(id, operands, whole);
    }

    /// A sum or product with all its constants in the place of the first.
    Expression withLiteralsMerged(Expression const& e) const
    {
        if (std::ranges::count_if(e.operands(), tagged_constant) < 2)
            return e;
        ElementType const base = types(e).base();
        Constants constants;
        Expressions merged;
        std::size_t place = 0;
        for (Expression const& operand : e.operands()) {
            if (Constant const* constant = tagged_constant(operand)) {
                // Set at the first constant only, so it must run before the constant is appended.
                // For x + 2 + y + 3 the place is 1, the others are x and y, and the result is x +
                // 5 + y.
                place = constants.empty() ? merged.size() : place;
                // Converting first makes the arithmetic run in the base type of the whole result,
                // not in that of the single constants.
                constants.push_back(arithmetic::convert(*constant, base));
            } else {
                merged.push_back(operand);
            }
        }
        op::Id const id = e.get<Op>().op();
        merged.insert(merged.begin() + place, arithmetic::operate(id, constants));
        return Op(id, merged);
    }

    Expression withoutNeutrals(Expression const& e) const
    {
        auto const isNeutral = [&](Expression const& o) { return is_uniformly(o, neutral_element(e)); };
        // A single operand goes on even if it is not neutral, so that the operator around it is
        // dropped.
        if (e.operands().size() > 1 && std::ranges::none_of(e.operands(), isNeutral))
            return e;
        Expressions remaining;
        std::ranges::remove_copy_if(e.operands(), std::back_inserter(remaining), isNeutral);
        // All operands were neutral, as in 0 + 0, so the result is the neutral element in the full
        // type of the node.
        if (remaining.empty())
            return as(types(e), neutral_element(e));
        if (remaining.size() == 1)
            return as(types(e), remaining.front());
        return reduced(e.get<Op>().op(), remaining, types(e));
    }

    Expression difference(Expression const& e) const
    {
        if (is_zero(e.operand(1)))
            return as(types(e), e.operand(0));
        if (!is_zero(e.operand(0)))
            return e;
        // 0 - x becomes -x, and the new negation is folded too if x is a literal.
        return refolded(reduced(op::Id::Negate, {e.operand(1)}, types(e)), e.operand(1));
    }

    Expression quotient(Expression const& e) const
    {
        // 0/0 is kept, and so is a quotient with an assertion inside, which would be lost with the
        // denominator.
        if (is_zero(e.operand(0)) && !is_zero(e.operand(1)) && !e.contains(Kind::Assertion))
            return zero_of(types(e));
        return is_uniformly(e.operand(1), 1) ? as(types(e), e.operand(0)) : e;
    }

    Expression product(Expression const& e) const
    {
        // Both rules in this block can discard operands, and an assertion in them would go too.
        if (!e.contains(Kind::Assertion)) {
            if (std::ranges::any_of(e.operands(), is_zero))
                return zero_of(types(e));
            // The comparison ends the recursion: `fold` comes back here with the pruned product,
            // which then has nothing more to prune.
            if (Expression const pruned = withoutUnusedParts(e); !pruned.isSameNode(e))
                return fold(pruned);
        }
        if (e.is(op::Id::Times))
            return withoutNeutrals(e);
        // The 1 must be a scalar: a matrix filled with ones is uniformly 1 too, but multiplying by
        // it sums up rows.
        bool const scalesByOne = is_uniformly(e.operand(0), 1) && types(e.operand(0)).isScalar();
        return scalesByOne ? as(types(e), e.operand(1)) : e;
    }

    /// [0, 1] * [x, y] does not depend on x, element by element or as a matrix product.
    Expression withoutUnusedParts(Expression const& product) const
    {
        auto const factors = product.operands();
        auto const constant = std::ranges::find_if(factors, tagged_constant);
        if (constant == factors.end() || tagged_constant(*constant)->numElements() < 2)
            return product;
        // Counts along as the operands are mapped from left to right, so each one knows its side
        // of the product.
        std::size_t factor = 0;
        return map_operands(product, [&](Expression const& operand) {
            return prunedVector(operand, product, factor++, *tagged_constant(*constant));
        });
    }

    Expression prunedVector(Expression const& e, Expression const& product, std::size_t factor,
                            Constant const& constant) const
    {
        if (e.is(Kind::Tag))
            return map_operands(e,
                                [&](auto const& in) { return prunedVector(in, product, factor, constant); });
        if (!e.is(Kind::Concatenate))
            return e;
        ArraySize const size = types(e).size();
        std::size_t const dimension = e.get<Concatenate>().dimension();
        // In a matrix product only a row on the left or a column on the right is summed over. In a
        // column times a row, each element has its own entries in the result.
        bool const runsAlongTheSum = product.is(op::Id::Times) || dimension == (factor == 0 ? 1 : 0);
        if (size.numElements() < 2 || size.numElements() != size[dimension] || !runsAlongTheSum)
            return e;

        std::size_t position = 0;
        Expression const pruned = map_operands(e, [&](Expression const& part) {
            Type const type = types(part);
            // Literal parts are kept as they are, since replacing them would gain nothing.
            bool matters = is_literal(part);
            // The position has to advance even once the part is known to matter, or the next part
            // would start at the wrong place. With [0, 0, 3] and a part x of two elements before a
            // scalar y, x covers 0 and 1 and becomes zero, while y covers 2 and stays.
            for (std::size_t const end = position + type.numElements(); position < end; ++position)
                matters = matters || meets_nonzero(product, factor, position, constant);
            return matters ? part : zero_of(type);
        });
        // With zeros put in, the parts may all be literals now, so the vector is folded again.
        return pruned.isSameNode(e) ? e : fold(pruned);
    }
};

SimplifyExpression::SimplifyExpression(ExpressionType types)
{
    expressionType(std::move(types));
}

ExpressionType const& SimplifyExpression::expressionType() const
{
    return mState->types;
}

void SimplifyExpression::expressionType(ExpressionType types)
{
    // Starts with an empty memo, as old results may not hold for the new types. Copies made
    // earlier keep the old State.
    mState = std::make_shared<State>(std::move(types));
}

Expression SimplifyExpression::operator()(Expression const& e) const
{
    return mState->simplify(e);
}

class RemoveNeutrals::State {
public:
    explicit State(ExpressionType types) : mTypes(std::move(types)) {}

    Rewriter remove{Kind::Op, [this](Expression const& e, Rewriter& recurse) {
                        return withoutNeutrals(recurse.operands(e));
                    }};

private:
    Expression withoutNeutrals(Expression const& e) const
    {
        if (!e.is(op::Id::Plus) && !e.is(op::Id::Times))
            return e;
        Expressions remaining;
        std::ranges::remove_copy_if(e.operands(), std::back_inserter(remaining),
                                    [&](Expression const& o) { return is_uniformly(o, neutral_element(e)); });
        if (remaining.size() == e.operands().size())
            return e;
        // In 0 + 0 or 1 * 1 one operand has to stay to carry the value.
        if (remaining.empty())
            remaining.push_back(e.operand(0));
        Expression const shorter = remaining.size() == 1 ? remaining.front() : operands(e, remaining);
        // A neutral operand can give the node its shape: a scalar x plus an array of zeros is an
        // array, so it is kept.
        return mTypes(shorter) == mTypes(e) ? shorter : e;
    }

    ExpressionType mTypes;
};

RemoveNeutrals::RemoveNeutrals(ExpressionType types)
{
    expressionType(std::move(types));
}

void RemoveNeutrals::expressionType(ExpressionType types)
{
    mState = std::make_shared<State>(std::move(types));
}

Expression RemoveNeutrals::operator()(Expression const& e) const
{
    return mState->remove(e);
}

} // namespace mf::core
