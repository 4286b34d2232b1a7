#include "mfxform/elimination/detail/PivotState.hpp"

#include "mfxform/platform/math/Tolerances.hpp"

namespace mf::core::elimination {
namespace {

using math::core::Flags;
using math::core::SparseMatrix;
using Coefficients = math::core::LinkedMatrix<double>;
using Phase = PivotQueue::Phase;

constexpr double dependenceTolerance = 128 * qvf_get_eps();

bool is_nonlinear_algebraic(LinearBlock const& block, std::size_t row)
{
    return row >= block.differentialCount && block.nonlinear[row];
}

/// `model` has a column for each variable, the continuous elements first.
Tableau make_tableau(LinearBlock const& block, SparseMatrix const& model)
{
    Tableau tableau{.coefficients{model.n(), model.m(), model.nnz()},
                    .excludedVariables = block.constrained,
                    .excludedEquations = Flags(model.m()),
                    .nonlinearVariables = Flags(block.Jc.n())};

    // Equation by equation, so that the entries of each lie side by side: pivots are mostly taken in the
    // order of their equations. Each line is linked as it would be variable by variable.
    SparseMatrix const equations = model.transpose();
    for (std::size_t row = 0; row < equations.n(); ++row)
        for (auto const [variable, value] : equations.column(row))
            tableau.coefficients.insert(static_cast<int>(variable), static_cast<int>(row), value);

    for (std::size_t row = 0; row < model.m(); ++row)
        tableau.excludedEquations[row] = row < block.differentialCount || block.nonlinear[row] ||
                                         block.frequency[row] || block.complex[row] || block.delay[row] ||
                                         block.integral[row];

    for (std::size_t element = 0; element < block.Jc.n(); ++element) {
        tableau.excludedVariables[element] |= element < block.differentialCount;
        for (int const row : block.Jc.column(element).rows) {
            tableau.excludedVariables[element] |= block.complex[row] || block.delay[row];
            tableau.nonlinearVariables[element] |= is_nonlinear_algebraic(block, row);
        }
    }
    return tableau;
}

/// Gaussian elimination in place.
///
/// The remainders are variables like any other, and an excluded equation keeps the entries that cancel in it:
/// neither can give a pivot, but both count in the scores.
class PivotState {
public:
    PivotState(LinearBlock const& block, SparseMatrix const& model)
        : mBlock(block), mTableau(make_tableau(block, model)), mSequence{.solutions{model.n(), 0}}
    {
    }

    void run(Phase phase)
    {
        mQueue.emplace(mTableau, phase);
        while (auto const pivot = mQueue->findPivot()) {
            take(*pivot);
            // Zeros that the model stores count in the first search only; later ones go as they arise.
            if (mSequence.pivots.size() == 1)
                dropZeros();
        }
        mQueue.reset();
    }

    /// Excludes each equation that adds nothing to those before it, as far as the allowed variables go.
    /// Elimination would leave only rounding errors of it, which must not become pivots.
    void excludeDependentEquations()
    {
        std::vector<SparseMatrix::Element> allowed;
        forAllowedEquations([&](int entry) {
            auto const [i, j, value] = coefficients()[entry];
            if (mTableau.allowsVariable(i))
                allowed.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(j), value});
        });
        // The equations that are excluded already have empty columns here, and so stay excluded.
        mTableau.excludedEquations =
            SparseMatrix(mBlock.Jc.n(), mBlock.Jc.m(), allowed).depcolFlags(dependenceTolerance);
    }

    PivotSequence sequence() && { return std::move(mSequence); }

private:
    Coefficients& coefficients() { return mTableau.coefficients; }

    void forAllowedEquations(auto visitEntry)
    {
        for (int j = 0; j < std::ssize(mTableau.excludedEquations); ++j)
            if (mTableau.allowsEquation(j))
                for (int const entry : coefficients().column(j))
                    visitEntry(entry);
    }

    void dropZeros()
    {
        forAllowedEquations([&](int entry) {
            if (coefficients()[entry].value == 0.0)
                extract(entry);
        });
    }

    Coefficients::Entry extract(int entry)
    {
        Coefficients::Entry const extracted = coefficients()[entry];
        mQueue->withdraw(entry);
        coefficients().erase(entry);
        return extracted;
    }

    void take(Pivot pivot)
    {
        double const value = extract(coefficients().find(pivot.variable, pivot.equation)).value;
        mPivotColumn.clear();
        for (int const entry : coefficients().column(pivot.equation))
            mPivotColumn.push_back(extract(entry));
        recordSolution(pivot, value);

        for (int const entry : coefficients().row(pivot.variable)) {
            auto const [variable, equation, factor] = extract(entry);
            updateColumn(equation, factor, value);
        }
    }

    void recordSolution(Pivot pivot, double pivotValue)
    {
        mSolutionVariables.clear();
        mSolutionValues.clear();
        for (auto const& [variable, equation, value] : mPivotColumn) {
            if (value != 0.0) {
                mSolutionVariables.push_back(variable);
                mSolutionValues.push_back(-value / pivotValue);
            }
        }
        mSequence.pivots.push_back(pivot);
        mSequence.solutions.appendColumn(mSolutionVariables, mSolutionValues);
    }

    /// Substitutes the pivot's solution into an equation that held the pivot's variable with this factor.
    void updateColumn(int equation, double factor, double pivotValue)
    {
        bool const keepsZeros = !mTableau.allowsEquation(equation);
        if (factor == 0.0 && !keepsZeros)
            return;

        for (auto const& term : mPivotColumn) {
            int const present = coefficients().find(term.row, equation);
            double const before = present == Coefficients::none ? 0.0 : extract(present).value;
            // Dividing last keeps a whole result whole.
            double const after = before - (term.value * factor) / pivotValue;
            if (after != 0.0 || keepsZeros)
                mQueue->submit(coefficients().insert(term.row, equation, after));
            if (is_nonlinear_algebraic(mBlock, equation))
                markNonlinear(term.row);
        }
    }

    /// For good, since a nonlinear equation loses no entry.
    void markNonlinear(int variable)
    {
        if (!mTableau.allowsVariable(variable) || mTableau.nonlinearVariables[variable])
            return;
        for (int const entry : coefficients().row(variable))
            mQueue->withdraw(entry);
        mTableau.nonlinearVariables[variable] = true;
        for (int const entry : coefficients().row(variable))
            mQueue->submit(entry);
    }

    LinearBlock const& mBlock;
    Tableau mTableau;
    std::optional<PivotQueue> mQueue; // while a phase runs
    PivotSequence mSequence;

    // Of the current pivot, without the pivot itself
    std::vector<Coefficients::Entry> mPivotColumn;
    std::vector<int> mSolutionVariables;
    std::vector<double> mSolutionValues;
};

} // namespace

PivotSequence take_pivots(LinearBlock const& block, bool extend)
{
    auto const remainders = SparseMatrix::identity(block.Jc.m());
    PivotState state(block,
                     horzcat(horzcat(horzcat(horzcat(block.Jc, block.Ju), block.Jt), block.Js), remainders));
    state.run(Phase::Strict);
    if (extend) {
        state.excludeDependentEquations();
        state.run(Phase::Extended);
    }
    return std::move(state).sequence();
}

} // namespace mf::core::elimination
