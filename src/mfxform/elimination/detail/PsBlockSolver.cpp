/*
 * Solves an equation that is linear in one scalar or vector variable, and writes out the term of
 * another variable in it. The equation is J*x + rest = 0, where the Jacobian J comes from
 * differentiating the affine part and must evaluate to constant numbers. `Coefficient` drops
 * rounding noise from J, and what is left picks the form of the solution: one scalar factor, a
 * division for each row, or LU substitution through auxiliary intermediates. The differentiator is
 * shared state: `constantCoefficient` sets its variable, which stays set afterwards.
 */
#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/math/Tolerances.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/TriangularSolve.hpp"

#include <algorithm>
#include <cmath>

namespace mf::core::ps {
namespace {

using math::core::SparseMatrix;

/// A square coefficient, without the entries that are rounding noise in their row.
class Coefficient {
public:
    explicit Coefficient(SparseMatrix const& raw) : mRowScale(raw.m())
    {
        std::vector<SparseMatrix::Element> elements = raw.elements();
        for (auto const& [row, column, value] : elements)
            mRowScale[row] = std::max(mRowScale[row], std::abs(value));
        // `approxEqual` reads the row scales, so they must be complete here. Exact zeros go too,
        // which lets `isRegular` find a missing diagonal entry by counting.
        std::erase_if(elements,
                      [&](auto const& element) { return approxEqual(element.value, 0, element.row); });
        mIsDiagonal =
            std::ranges::all_of(elements, [](auto const& element) { return element.row == element.column; });
        mMatrix = SparseMatrix(raw.m(), raw.n(), elements);
    }

    SparseMatrix const& matrix() const { return mMatrix; }
    bool isDiagonal() const { return mIsDiagonal; }

    /// These two are for a diagonal matrix.
    bool isRegular() const
    {
        // One entry for each row means that the diagonal has no gap. The quotient also rejects
        // scales so far apart that it underflows to zero, such as 1e-200 against 1e200. There must
        // be at least one row; `solveLinearBlock` declines empty variables.
        return mMatrix.nnz() == mMatrix.m() && std::ranges::min(mRowScale) / std::ranges::max(mRowScale) > 0;
    }

    bool isUniform() const
    {
        for (std::size_t row = 0; row < mMatrix.m(); ++row)
            if (!approxEqual(mMatrix(row, row), mMatrix(0, 0), row))
                return false;
        return true;
    }

private:
    /// Relative above 1 and absolute below, but never coarser than the row itself.
    bool approxEqual(double a, double b, std::size_t row) const
    {
        // In a row whose largest entry is 1000 the limit for noise is eps * 1; in one with 0.001
        // it is eps * 0.001, so a row of small numbers is not wiped out.
        return std::abs(a - b) <=
               qvf_get_eps() * std::max({std::abs(a), std::abs(b), std::min(1.0, mRowScale[row])});
    }

    std::vector<double> mRowScale;
    SparseMatrix mMatrix;
    bool mIsDiagonal;
};

/// The x of factor*x + rest = 0.
Expression solve_scaled(double factor, Expression const& rest)
{
    // For 2*x + rest = 0 this gives rest / -2; the factors 1 and -1 need no division. The factor
    // must not be zero.
    return factor == -1 ? rest : factor == 1 ? -rest : rest / -factor;
}

Expression vector_element(Expression const& vector, ArraySize const& size, std::size_t i)
{
    bool const isColumn = size.n() == 1;
    return ScalarIndex(vector, {index_constant(isColumn ? i : 0), index_constant(isColumn ? 0 : i)});
}

} // namespace

BlockSolver::BlockSolver(System const& system, ExpressionType const& types,
                         ExpressionVariability variabilities, Provider const& provider)
    : mValues(system.values()),
      mTypes(types),
      mVariabilities(std::move(variabilities)),
      mEvaluator(constant_evaluator(system, provider))
{
    mDifferentiate.expressionType(types);
}

/// The Jacobian, with a row for each element of the equation.
std::optional<SparseMatrix> BlockSolver::constantCoefficient(ValuePath const& variable,
                                                             Expression const& affinePart)
{
    mDifferentiate.var(Var(variable));
    std::vector<SparseDerivative> const derivatives = mDifferentiate.sparse(affinePart);
    if (derivatives.empty() ||
        (!derivatives[0].isLiteral() && mVariabilities(derivatives[0].values()) != Variability::Constant))
        return std::nullopt;
    return derivatives[0].evaluate(mEvaluator);
}

std::optional<Solution> BlockSolver::solveLinearBlock(ValuePath const& variable,
                                                      ExtractAffineTerm::Output const& split)
{
    Type const type = mTypes(variable);
    if (!split.affinePart || !type.size().isVector() || type.numElements() == 0)
        return std::nullopt;
    std::optional<SparseMatrix> const jacobian = constantCoefficient(variable, *split.affinePart);
    if (!jacobian || jacobian->m() != jacobian->n() ||
        !std::ranges::all_of(jacobian->values(), [](double x) { return std::isfinite(x); }))
        return std::nullopt;

    Expressions parts;
    for (auto const& part : {split.constantPart, split.remainder})
        if (part)
            parts.push_back(*part);
    Expression const rest = asType(sum_of(parts), type);

    Coefficient const coefficient(*jacobian);
    if (!coefficient.isDiagonal()) {
        auto const factors = coefficient.matrix().lu();
        return factors ? std::optional(substitute(variable, rest, coefficient.matrix(), factors))
                       : std::nullopt;
    }
    if (!coefficient.isRegular())
        return std::nullopt;
    if (!coefficient.isUniform())
        return substitute(variable, rest, coefficient.matrix(), std::nullopt);
    // With no other parts a scalar's equation is factor*x = 0, whose solution is zero for any
    // regular factor, so no operation is written around the rest.
    return Solution{
        parts.empty() && type.numElements() == 1 ? rest : solve_scaled(coefficient.matrix()(0, 0), rest)};
}

/// Forward and back substitution, element by element; without factors, division by the diagonal.
Solution BlockSolver::substitute(ValuePath const& variable, Expression const& rest,
                                 SparseMatrix const& diagonal,
                                 std::optional<SparseMatrix::LUMatrices> const& factors) const
{
    ArraySize const size = mTypes(variable).size();
    auto factory = SecondaryVariableFactory::build(mValues, to_string(variable) + "ElimAuxInters");
    Expression const negated = -rest;
    Expressions b(size.numElements());
    // Each element of -rest becomes an intermediate that the substitution steps can refer to.
    // Element i goes to perm[i], the row order of the factors: with perm = {1, 0}, element 0 lands
    // in b[1]. Without factors the order stays.
    for (std::size_t i = 0; i < b.size(); ++i)
        b[factors ? static_cast<std::size_t>(factors->perm[i]) : i] =
            factory(Intermediate(vector_element(negated, size, i)));

    ValueMap auxiliaries = factory.values();
    if (factors)
        b = L_ldivide_Expressions(factors->L, b, factory, auxiliaries);
    Expressions const x = U_ldivide_Expression(factors ? factors->U : diagonal, b, factory, auxiliaries);
    return {Concatenate(x, size.n() == 1 ? Concatenate::vertically : Concatenate::horizontally), auxiliaries};
}

std::optional<Expression> BlockSolver::linearTerm(ValuePath const& known, ValuePath const& other,
                                                  Expression const& affinePart)
{
    Type const type = mTypes(known);
    Type const whole = mTypes(affinePart).withBase(ElementType::Real);
    ArraySize const shape{whole.numElements(), type.numElements()};
    std::optional<SparseMatrix> const jacobian = constantCoefficient(known, affinePart);
    // A constant coefficient has to be square unless `known` has one element; this test does not
    // limit the shape of one that is not constant.
    if (!type.size().isVector() || (jacobian && shape.n() != 1 && shape.m() != shape.n()))
        return std::nullopt;

    // A large coefficient is not written out: the affine part without the other variable is the term.
    if (shape.numElements() > largestExpandedLiteral)
        return rewrite(affinePart, Kind::Reference, [&](Expression const& e, Rewriter&) {
            return e.path() == other ? zero_of(mTypes(e)) : e;
        });

    bool const isRow = type.size().n() != 1;
    // A row vector stands to the left of the transposed Jacobian: with J = [1 2; 3 4] and known =
    // (5, 6) the product is (17, 39), the same numbers as J times the column.
    if (jacobian && isRow)
        return asType(matrix_product(known, Constant(Array<double>(shape, jacobian->transpose().dense()))),
                      whole);

    // This still differentiates by `known`, which the call of `constantCoefficient` above has set.
    // That call must stay ahead of this line, even where it returns nothing because the
    // coefficient is not constant.
    Differentiate::Derivatives derivatives = mDifferentiate(affinePart);
    mDifferentiate.simplifyDerivatives(derivatives);
    if (derivatives.empty())
        return std::nullopt;
    Expression const coefficient =
        jacobian ? Constant(Array<double>(shape, jacobian->dense())) : derivatives.nth(0).second;
    if (shape.n() == 1)
        return asType(coefficient, whole) * asType(known, Type::scalar());
    return asType(
        matrix_product(asType(coefficient, Type::array(shape)), asType(known, Type::array({shape.n(), 1}))),
        whole);
}

/// For an expression with one element, or with as many as the type has.
Expression BlockSolver::asType(Expression const& e, Type const& type) const
{
    Type const own = mTypes(e);
    // This branch and the next change one thing and call `asType` again; the second call finds a
    // scalar or a matching size, so the recursion ends there.
    if (own.isArray() && type.isScalar())
        return asType(e.asConstant() ? e.constant().element(0) : vector_element(e, own.size(), 0), type);
    if (own.numElements() > 1 && own.size() != type.size())
        return asType(
            e.asConstant() ? Expression(e.constant().reshaped(type.size())) : Reshape(e, type.size()), type);
    return conformed(e, own, type);
}

} // namespace mf::core::ps
