/*
 * Solves single algebraic equations of a system for one variable each and turns that variable into
 * an intermediate. The equations are laid out as matrix rows and split into a constant, a Jacobian
 * and a remainder. The sparsity of the last two gives a block order, and runs of 1x1 blocks in it
 * become candidates. A candidate that no exclusion holds back is solved symbolically. Layout,
 * linear form and block order share one numbering of equations, variables, rows and columns, so
 * they must come from the same system and be built in that order.
 */
#include "mfxform/dm/DMEliminate.hpp"

#include "mfxform/dm/detail/Dependence.hpp"
#include "mfxform/dm/detail/EquationData.hpp"
#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/PatternBuilder.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>
#include <cmath>

namespace mf::core {
namespace {

using namespace dm_common;
using math::core::SparseMatrix;

/// The algebraic equations as constant + jacobian*variables + remainder.
struct LinearForm {
    /// The system's values, and the pieces of the split.
    ValueMap values;
    // Indexed by equation, whereas the rows of the two matrices count the elements of the
    // algebraic equations.
    AffineParts parts;
    SparseMatrix jacobian;
    /// Where the remainders depend on a variable.
    SparseMatrix pattern;
};

void makeJacobians(System const& system, MatrixLayout const& layout, ExpressionType const& types,
                   LinearForm& form)
{
    Vars const variables = layout.variables.vars();
    Linearizer const linear(system, form.values, "partial", {variables}, types);
    JacobianBuilder jacobian = linear.builder();
    PatternBuilder pattern(linear.types(), variable_search(all_propagator(form.values), form.values));
    for (std::size_t e = 0; e < layout.equations.size(); ++e) {
        // Differential equations have size 0 in this layout, so skipping them keeps row r of both
        // matrices in step with layout.rowEquation[r].
        if (!layout.equations[e].isAlgebraic())
            continue;
        // Typing the whole equation is needed only for a missing part, and most equations have both.
        auto const partOr = [&](std::optional<Expression> const& part) {
            // A missing part must still fill as many rows as its equation has elements, or all
            // later rows of that matrix would shift against the layout.
            return part ? *part : make_constant(types(system.equations()[e].expression()));
        };
        jacobian.row(partOr(form.parts.affinePart[e]));
        pattern.row(partOr(form.parts.remainder[e]));
    }
    form.jacobian = linear.constantsOrOnes(jacobian, variables);
    form.pattern = pattern.evaluate(1.0, variables);
}

// Splits the algebraic equations and then derives both matrices from the pieces. The split has to
// come first, because the Jacobian is taken from the affine parts and the pattern from the
// remainders.
LinearForm linear_form(System const& system, MatrixLayout const& layout, ExpressionType const& types)
{
    OptionalExpressions algebraic = expressionsOf(system.equations());
    // Differential equations are emptied rather than removed, so that the parts keep the equation
    // numbers of the system.
    for (std::size_t e = 0; e < algebraic.size(); ++e)
        if (!layout.equations[e].isAlgebraic())
            algebraic[e].reset();

    LinearForm form{system.values()};
    auto const isVariable = [&](Expression const& e) {
        return e.asPath() && system.values().at(e.path()).is<Continuous>();
    };
    form.parts = affineSplit(algebraic, system.observables(), form.values, constant_test(system), isVariable,
                             {}, types.provider());
    makeJacobians(system, layout, types, form);
    return form;
}

// Both members are positions in the layout, of a variable and of an equation, not matrix columns
// and rows. Equality therefore tells whether two 1x1 blocks belong to the same pair, whichever
// elements they hold.
struct Candidate {
    std::size_t variable;
    std::size_t equation;

    bool operator==(Candidate const&) const = default;
};

/// The pairs of an equation and a variable of n elements each that make up n consecutive 1x1 blocks.
std::vector<Candidate> find_candidates(LinearForm const& form, MatrixLayout const& layout,
                                       bool stopAtFirstFailure)
{
    // Variables with a derivative are left out of the matching, so none of them can become the
    // unknown of an algebraic equation.
    std::vector<bool> algebraicVariables = layout.isDifferential;
    algebraicVariables.flip();
    // Without abs() a negative coefficient could cancel a positive pattern entry, and the
    // dependence would vanish from the block order.
    BlockOrder const order(form.jacobian.abs() + form.pattern, layout,
                           std::vector(layout.equations.size(), true), algebraicVariables);

    // Translates a 1x1 block from its element row and column to the pair that owns them, and gives
    // nothing for a block of any other shape.
    auto const pairAt = [&](std::size_t block) -> std::optional<Candidate> {
        if (order.rows(block).size() != 1 || order.columns(block).size() != 1)
            return std::nullopt;
        return Candidate{layout.variables.blockIndexOf(order.columns(block)[0]),
                         layout.rowEquation[order.rows(block)[0]]};
    };

    std::vector<Candidate> candidates;
    for (std::size_t next = 0; next < order.size();) {
        std::size_t const first = next++;
        std::optional<Candidate> const pair = pairAt(first);
        std::size_t const length = pair ? layout.equations[pair->equation].size : 0;
        // A row and a column each belong to one block. So for a variable and an equation of 3
        // elements, three consecutive blocks with this same pair cover both completely. If the
        // sizes differ, no run can do that.
        bool qualifies = pair && layout.variable(pair->variable).count == length;
        while (qualifies && next < first + length)
            qualifies = next < order.size() && pairAt(next++) == pair;

        // An entry in the pattern means that the remainder depends on the variable, and solving
        // would then leave it on both sides.
        if (qualifies && form.pattern(order.rows(first)[0], order.columns(first)[0]) == 0)
            candidates.push_back(*pair);
        else if (stopAtFirstFailure)
            break;
    }
    return candidates;
}

/// The reasons to leave a candidate alone.
class Exclusions {
public:
    // Collects once, for all candidates, the variables that must stay. The discreteness test keeps
    // reading form.values, so that map has to outlive this object and stay unchanged.
    Exclusions(System const& system, MatrixLayout const& layout, LinearForm const& form)
        : mSystem(system),
          mLayout(layout),
          mForm(form),
          mSearch(variable_search(transient_propagator(system), system)),
          mIsDiscrete(discrete_dependence(form.values)),
          mIsNeeded(layout.variableCount())
    {
        UsedSet needed;
        for (auto const& [path, observable] : system.observables())
            if (observable.flags().has(ObservableFlags::Branch))
                mSearch(observable.expression(), needed);
        ExpressionPredicate const isDelayed = delay_dependence(system.values());
        for (Equation const& equation : system.equations())
            if (isDelayed(equation.expression()))
                mSearch(equation.expression(), needed);
        for (GeneralValuePath const& path : needed)
            mIsNeeded[layout.variableOf(path)] = true;
    }

    bool operator()(Candidate const& candidate) const
    {
        // The discreteness test applies to the remainder alone; discrete values in the constant
        // part do not exclude a candidate.
        std::optional<Expression> const& remainder = mForm.parts.remainder[candidate.equation];
        if (mIsNeeded[candidate.variable] || (remainder && mIsDiscrete(*remainder)))
            return true;
        return std::ranges::any_of(
            mSearch(mSystem.equations()[candidate.equation].expression()),
            [&](GeneralValuePath const& path) { return mLayout.isDifferential[mLayout.variableOf(path)]; });
    }

private:
    System const& mSystem;
    MatrixLayout const& mLayout;
    LinearForm const& mForm;
    UsedValues mSearch;
    ExpressionPredicate mIsDiscrete;
    std::vector<bool> mIsNeeded;
};

// A 1x1 matrix becomes a plain scalar constant, so products and quotients with it need no array
// handling.
Expression matrixToConstant(SparseMatrix const& matrix)
{
    return matrix.m() * matrix.n() == 1 ? Constant(matrix(0, 0))
                                        : Array<double>({matrix.m(), matrix.n()}, matrix.dense());
}

class Solver {
public:
    // The Jacobian is transposed because entries are read column by column, while the solver needs
    // all entries of one equation's rows. References to layout and parts are kept, so both must
    // outlive the solver.
    Solver(MatrixLayout const& layout, LinearForm const& form, ExpressionType const& types)
        : mLayout(layout),
          mParts(form.parts),
          mRows(form.jacobian.transpose()),
          mTypes(system_types(form.values, types))
    {
    }

    /// Nothing if the coefficient has no inverse.
    std::optional<Expression> operator()(Candidate const& candidate) const
    {
        std::map<std::size_t, SparseMatrix> coefficients =
            coefficientsOf(mLayout.equations[candidate.equation]);
        // Taking the block out leaves just the other variables for the coupling sum. The
        // candidate's variable must occur in its equation, since extracting an absent key gives an
        // empty node.
        SparseMatrix const own = coefficients.extract(candidate.variable).mapped();
        Type const type = mTypes(mLayout.variable(candidate.variable).path.local());
        // A scalar divides by its coefficient, which has an inverse exactly when it is finite and not zero.
        // Factorising the 1x1 matrix for that cost nearly half of solving a chain of scalar equations.
        bool const isScalar = type.numElements() == 1;
        std::optional<SparseMatrix> const inverse = isScalar ? std::optional<SparseMatrix>() : own.inverse();
        if (isScalar ? !is_invertible_scalar(own) : !inverse)
            return std::nullopt;

        Expressions rest;
        for (auto const& part :
             {mParts.remainder[candidate.equation], mParts.constantPart[candidate.equation]})
            if (part)
                rest.push_back(asColumn(*part, type.size().n() != 1));
        // With no other variable in the equation there is no sum to build, so an empty Plus never
        // arises.
        if (!coefficients.empty())
            rest.push_back(scalarLike(type, couplingSum(coefficients)));

        // An equation such as 2*x = 0 leaves no further terms, and its solution is zero.
        if (rest.empty())
            return make_constant(type);
        // A variable with one element can still be an array, so the quotient is brought back to
        // the form of the variable.
        if (isScalar)
            return scalarLike(type, -(sum_of(rest) / matrixToConstant(own)));
        // The product is a column with one entry per element. A 2x3 variable has a 6x6
        // coefficient, which yields a 6x1 column that is then reshaped to 2x3.
        Expression const column = matrix_product(matrixToConstant(*inverse), sum_of(rest));
        return -(is_column(type.size()) ? column : Reshape(column, type.size()));
    }

private:
    static bool is_column(ArraySize const& size) { return size.m() == size.numElements(); }

    static bool is_invertible_scalar(SparseMatrix const& own)
    {
        double const value = own(0, 0);
        return std::isfinite(value) && value != 0.0;
    }

    /// The block of the Jacobian for each variable that occurs in the equation's rows.
    std::map<std::size_t, SparseMatrix> coefficientsOf(EquationData const& equation) const
    {
        std::map<std::size_t, std::vector<SparseMatrix::Element>> entries;
        for (std::size_t row = 0; row < equation.size; ++row)
            for (auto const [column, value] : mRows.column(equation.offset + row))
                entries[mLayout.variables.blockIndexOf(column)].push_back(
                    {row, column - mLayout.variables.blockOf(column).first, value});
        std::map<std::size_t, SparseMatrix> blocks;
        for (auto const& [variable, elements] : entries)
            blocks.try_emplace(variable, equation.size, mLayout.variable(variable).count, elements);
        return blocks;
    }

    // A block with one column multiplies its variable as a scalar factor; a wider block needs the
    // variable flattened to a column for the matrix product.
    Expression couplingSum(std::map<std::size_t, SparseMatrix> const& coefficients) const
    {
        Expressions terms;
        for (auto const& [variable, block] : coefficients) {
            Expression const other(mLayout.variable(variable).path);
            terms.push_back(block.n() == 1 ? matrixToConstant(block) * other
                                           : matrix_product(matrixToConstant(block), asColumn(other)));
        }
        return Op(op::Id::Plus, terms);
    }

    Expression asColumn(Expression const& e, bool always = false) const
    {
        ArraySize const size = mTypes(e).size();
        return always || !is_column(size) ? Reshape(e, {size.numElements(), 1}) : e;
    }

    /// A scalar if the type is one, and an array otherwise.
    Expression scalarLike(Type const& type, Expression const& e) const
    {
        if (type.isScalar() == mTypes(e).isScalar())
            return e;
        return type.isScalar() ? scalar_index_of(e, 0) : ToArray(e);
    }

    MatrixLayout const& mLayout;
    AffineParts const& mParts;
    SparseMatrix mRows;
    ExpressionType mTypes;
};

/// The candidates come in block order, which has nothing to do with where their equations lie in memory.
/// Fetching the nodes of a batch of them together lets the misses overlap.
void read_ahead(std::span<Candidate const> candidates, std::size_t next, System const& system,
                LinearForm const& form)
{
    constexpr auto batch = static_cast<std::size_t>(detail::NodeFetcher::recordsAtOnce);
    // Runs once per batch although it is called for each candidate. With a batch of 8 and 20
    // candidates it would fetch at 0, 8 and 16, the last time for 4 of them.
    if (next % batch != 0 || candidates.size() < batch)
        return;
    detail::NodeFetcher fetcher(anyKind);
    for (Candidate const& candidate : candidates.subspan(next, std::min(batch, candidates.size() - next))) {
        fetcher.add(system.equations()[candidate.equation]);
        fetcher.add(form.parts.remainder[candidate.equation]);
        fetcher.add(form.parts.constantPart[candidate.equation]);
    }
    fetcher.fetch(&form.values, true);
}

Vector<Equation> differential_first(Vector<Equation> const& equations, MatrixLayout const& layout,
                                    std::vector<bool> const& isSolved)
{
    Vector<Equation> kept;
    // Two passes keep the system's relative order within the differential and within the algebraic
    // equations.
    for (bool const algebraic : {false, true})
        for (std::size_t e = 0; e < equations.size(); ++e)
            if (layout.equations[e].isAlgebraic() == algebraic && !isSolved[e])
                kept.push_back(equations[e]);
    return kept;
}

} // namespace

System DMEliminate::operator()(System const& system) const
{
    ExpressionType const types = system_types(system, mProvider);
    MatrixLayout const layout = makeEquationData(system, types, /*algebraicOnly=*/true);
    LinearForm const form = linear_form(system, layout, types);
    Exclusions const isExcluded(system, layout, form);
    Solver const solve(layout, form, types);

    // The solutions go into a copy, because the exclusions go on reading form.values while the
    // loop runs.
    ValueMap values = form.values;
    std::vector<bool> isSolved(layout.equations.size());
    std::vector<Candidate> const candidates = find_candidates(form, layout, mLimitToLowerRH);
    for (std::size_t next = 0; next < candidates.size(); ++next) {
        read_ahead(candidates, next, system, form);
        Candidate const& candidate = candidates[next];
        if (std::optional<Expression> const solution =
                isExcluded(candidate) ? std::nullopt : solve(candidate)) {
            // A solution may refer to variables that become intermediates themselves. The
            // triangular order lets such references between different variables run in one
            // direction, so they form no cycle.
            values.assign(layout.variable(candidate.variable).path.local(), Intermediate(*solution));
            isSolved[candidate.equation] = true;
        } else if (mLimitToLowerRH) {
            // With the limit on, an excluded or unsolvable candidate ends the elimination;
            // otherwise it is skipped and the next one is tried.
            break;
        }
    }
    return system.withValues(SortValues{}(values))
        .withEquations(differential_first(system.equations(), layout, isSolved));
}

} // namespace mf::core
