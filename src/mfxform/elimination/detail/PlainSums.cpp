/*
 * Reads an expression as a number plus multiples of different variables in one recursive walk, or
 * declines. The call operator resets the shared sum, then `read` goes by the kind of node; the
 * readers below it append terms to that sum and return the constant of their own subexpression. An
 * operation finds its operands' terms by the length of the list before each was read, and changes
 * just those. An empty result passes up through the recursion, and the caller then gets null.
 */
#include "mfxform/elimination/detail/PlainSums.hpp"

#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <algorithm>
#include <cmath>

namespace mf::core::elimination {
namespace {

// There is no memo and no stack guard here, so what is deep, or large for its terms, is declined.
constexpr std::size_t deepest = 32;
// The limit grows as terms are found: with 10 terms it is 64 + 8 * 10 = 144 nodes.
constexpr std::size_t spareNodes = 64;
constexpr std::size_t nodesPerTerm = 8;

bool is_scalar_variable(Value const& value, ExpressionType const& types)
{
    return value.is<Continuous, Input>() && type_of(value, types) == Type::scalar();
}

std::optional<double> number_of(Constant const& constant)
{
    return constant.is<double>() ? std::optional(constant.real()) : std::nullopt;
}

void multiply(std::span<PlainSum::Term> terms, double factor)
{
    for (PlainSum::Term& term : terms)
        term.coefficient *= factor;
}

} // namespace

// `mIsInSum` takes its size from the member `mValues`, which must stay declared before it. The
// extra last entry is for the time.
PlainSumReader::PlainSumReader(ValueMap values, ExpressionType const& types)
    : mValues(std::move(values)), mIsInSum(mValues.size() + 1)
{
    for (auto const& [path, value] : mValues)
        mIsVariable.push_back(is_scalar_variable(value, types));
}

PlainSum const* PlainSumReader::operator()(Expression const& e)
{
    // Only the flags of the last sum are reset, so the cost does not grow with the map. This has
    // to come before the terms are cleared, since they tell which flags are set, also after a
    // declined call.
    for (PlainSum::Term const& term : mSum.terms)
        mIsInSum[term.variable] = false;
    mSum.terms.clear();
    mNodesRead = 0;

    std::optional<double> const constant = e.contains(Kind::Dot) ? std::nullopt : read(e, 0);
    auto const isFinite = [](double number) { return std::isfinite(number); };
    if (!constant || !isFinite(*constant) ||
        !std::ranges::all_of(mSum.terms, isFinite, &PlainSum::Term::coefficient))
        return nullptr;
    mSum.constant = *constant;
    return &mSum;
}

std::optional<double> PlainSumReader::read(Expression const& e, std::size_t depth)
{
    if (depth > deepest || ++mNodesRead > spareNodes + nodesPerTerm * mSum.terms.size())
        return std::nullopt;
    switch (e.id()) {
    case Kind::Constant: return number_of(e.constant());
    case Kind::Reference: return readReference(e.path());
    case Kind::Time: return readVariable(mValues.size());
    case Kind::Tag: return read(e.operand(0), depth + 1);
    case Kind::Op: return readOperation(e, depth + 1);
    default: return std::nullopt;
    }
}

std::optional<double> PlainSumReader::readReference(ValuePath const& path)
{
    std::optional<std::size_t> const position = mValues.position(path);
    if (!position)
        return std::nullopt;
    if (mIsVariable[*position])
        return readVariable(*position);
    auto const* constant = mValues.nth(*position).second.getIf<ConstantValue>();
    return constant ? number_of(constant->value()) : std::nullopt;
}

std::optional<double> PlainSumReader::readVariable(std::size_t variable)
{
    // A variable met twice, as in x + x, is declined and not merged, so no two terms share a
    // variable.
    if (mIsInSum[variable])
        return std::nullopt;
    mIsInSum[variable] = true;
    mSum.terms.push_back({variable, 1});
    return 0;
}

std::optional<double> PlainSumReader::readOperation(Expression const& e, std::size_t depth)
{
    using enum op::Id;
    op::Id const id = e.get<Op>().op();
    if (id != Plus && id != Minus && id != Negate && id != Times && id != Divide)
        return std::nullopt;

    // Terms from `first` on belong to this operation; earlier ones belong to an enclosing one and
    // must not be scaled.
    std::size_t const first = mSum.terms.size();
    std::optional<double> result = read(e.operand(0), depth);
    if (result && id == Negate) {
        multiply(termsFrom(first), -1);
        return -*result;
    }
    for (Expression const& operand : e.operands().subspan(1)) {
        std::size_t const next = mSum.terms.size();
        std::optional<double> const number = result ? read(operand, depth) : std::nullopt;
        if (!number)
            return std::nullopt;
        bool const isNumber = termsFrom(next).empty();
        if (id == Plus) {
            *result += *number;
        } else if (id == Minus) {
            multiply(termsFrom(next), -1);
            *result -= *number;
        } else if (id == Times && (isNumber || next == first)) {
            // In 3 * (x + 2) the left side has no terms, so x gets the coefficient 1 * 3 and the
            // constant becomes 3 * 2 = 6. `*result` must still be the old left number here. With
            // variables on both sides the product is declined.
            multiply(termsFrom(first), isNumber ? *number : *result);
            *result *= *number;
        } else if (id == Divide && isNumber && *number != 0) {
            for (PlainSum::Term& term : termsFrom(first))
                term.coefficient /= *number;
            *result /= *number;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace mf::core::elimination
