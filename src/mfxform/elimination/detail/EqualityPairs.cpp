/*
 * Reads an equation residual as an alias a * x[i] = b * x[j] between two numbered vertices.
 * `VariableIndex` hands out the numbers, and `EqualityPairGeneralData` tries the cheap reading as
 * a plain sum first, then splits and differentiates what is left. Both ways end in `normalized`,
 * which settles zero coefficients and rejects pairs that tie a vertex to itself.
 */
#include "mfxform/elimination/detail/EqualityPairs.hpp"

#include "mfxform/values/ScalarFactor.hpp"

namespace mf::core::elimination {
namespace {

std::optional<EqualityPair> normalized(EqualityPair pair)
{
    // A zero coefficient makes its vertex irrelevant, so `one` takes its place: x = 0 * y becomes
    // x = 0 * one. For 0 * x = 5 both sides end at `one`, and there is no pair.
    if (pair.a == 0)
        pair.i = VariableIndex::one;
    if (pair.b == 0)
        pair.j = VariableIndex::one;
    return pair.i != pair.j ? std::optional(pair) : std::nullopt;
}

} // namespace

VariableIndex::VariableIndex(ValueMap const& values) : mValues(values), mVertexAt(values.size())
{
    // One entry behind the last value: a plain sum's term with the position `values.size()` stands
    // for the time.
    mVertexAt.push_back(time);
    addAll(ValueKind::Input);
    // Inputs must be numbered first, as this border relies on it. With a continuous x at position
    // 0 and an input u at position 1, u gets vertex 2 and x gets 3.
    mFirstContinuous = size();
    addAll(ValueKind::Continuous);
}

void VariableIndex::addAll(ValueKind kind)
{
    for (std::size_t position = 0; position < mValues.size(); ++position) {
        if (mValues.nth(position).second.id() == kind) {
            // Read before the push, which raises `size()` by one. Values of other kinds keep the
            // initial 0, which is also the vertex `one`, so they must not be looked up.
            mVertexAt[position] = size();
            mPositions.push_back(position);
        }
    }
}

bool VariableIndex::is_pair_variable(Expression const& e) const
{
    Value const* value = e.asPath() ? mValues.find(e.path()) : nullptr;
    return value ? value->is<Input, Continuous>() : e.is(Kind::Time);
}

Vertex VariableIndex::vertex_of(Var const& var) const
{
    return var.isTime() ? time : mVertexAt[mValues.position(var.path().local()).value()];
}

VarSet VariableIndex::vars() const
{
    VarSet all;
    all.reserve(size());
    for (Vertex vertex = firstInput; vertex < size(); ++vertex)
        all.insert(Var(path(vertex)));
    all.insert(Var(Time()));
    return all;
}

EqualityPairGeneralData::EqualityPairGeneralData(VariableIndex const& index, ExpressionType const& types,
                                                 ExpressionVariability const& variability,
                                                 ExpressionEvaluator const& evaluator)
    : mIndex(index),
      mTypes(types),
      mReadPlain(index.values(), types),
      mSplit(
          types, [variability](Expression const& e) { return variability(e) == Variability::Constant; },
          [&index](Expression const& e) { return index.is_pair_variable(e); }, {}),
      mEvaluator(evaluator)
{
    // The variables to differentiate by are left unset here; the first residual that needs them
    // fills them in.
    mDifferentiate.expressionType(types);
    mDifferentiate.intermediates({.variabilities = variability, .constants = evaluator});
}

std::optional<EqualityPair> EqualityPairGeneralData::equality_pair(Expression const& residual)
{
    if (residual.contains(Kind::Dot))
        return std::nullopt;
    PlainSum const* sum = mReadPlain(residual);
    // A plain sum that is no pair is final and does not go on to the general way.
    return sum ? pairOf(*sum) : pairOf(residual);
}

std::optional<EqualityPair> EqualityPairGeneralData::pairOf(PlainSum const& sum) const
{
    auto const& terms = sum.terms;
    // The constant changes sides and so its sign: 2*x - 6 gives 2 * x = 6 * one.
    if (terms.size() == 1)
        return normalized(
            {terms[0].coefficient, mIndex.vertex_of(terms[0]), -sum.constant, VariableIndex::one});
    // Two variables with an offset are no alias, since a pair has no place for a third part. 2*x -
    // 4*y gives 2 * x = 4 * y.
    if (terms.size() == 2 && sum.constant == 0)
        return normalized({terms[0].coefficient, mIndex.vertex_of(terms[0]), -terms[1].coefficient,
                           mIndex.vertex_of(terms[1])});
    return std::nullopt;
}

std::optional<EqualityPair> EqualityPairGeneralData::pairOf(Expression const& residual)
{
    auto const [constantPart, affinePart, remainder] = mSplit(residual);
    // A remainder means that the residual is not affine in the pair variables.
    if (remainder || !affinePart)
        return std::nullopt;
    // Filled once and then kept: the set holds at least the time, so it is not empty again.
    if (mDifferentiate.vars().empty()) // many systems never get here
        mDifferentiate.vars(mIndex.vars());
    std::vector<SparseDerivative> const derivatives = mDifferentiate.sparse(*affinePart);
    if (derivatives.empty() || derivatives.size() > 2)
        return std::nullopt;

    Var const& first = derivatives.front().var;
    std::optional<double> const a = factorOf(derivatives.front(), residual);
    if (!a)
        return std::nullopt;
    Constant const constant = constantPart ? mEvaluator(*constantPart) : Constant();
    std::optional<double> const offset = extract_scalar_factor(constant, {}, Var(Time()));
    if (!offset)
        return std::nullopt;

    if (derivatives.size() == 1) {
        // A scalar variable cannot stand for an array constant, even if one offset could be read
        // from it.
        if (constant.isArray() && !mTypes(id(first)).isArray())
            return std::nullopt;
        return normalized({*a, mIndex.vertex_of(first), -*offset, VariableIndex::one});
    }
    // A nonzero offset leaves `b` empty, so x - y + 1 is turned down here.
    std::optional<double> const b = *offset == 0 ? factorOf(derivatives.back(), residual) : std::nullopt;
    if (!b)
        return std::nullopt;
    return normalized({*a, mIndex.vertex_of(first), -*b, mIndex.vertex_of(derivatives.back().var)});
}

std::optional<double> EqualityPairGeneralData::factorOf(SparseDerivative const& derivative,
                                                        Expression const& residual) const
{
    Type const type = derivative.var.isTime() ? Type() : mTypes(derivative.var.path().local());
    // An array variable must match the residual in size. If a scalar equation uses one element of
    // a three-element x, its factor says nothing about the other two.
    if (type.isArray() && type.size() != mTypes(residual).size())
        return std::nullopt;
    return extract_scalar_factor(derivative.evaluate(mEvaluator));
}

} // namespace mf::core::elimination
