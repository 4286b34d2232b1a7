/*
 * Tests whether the equations that hold Dots can be paired off with distinct Dots, and whether
 * conditionals leave the set of Dots in an equation unchanged. with_checked_mass_matrix normalises
 * the equations, asks one BranchDots object about each, and passes the same object on to
 * has_square_mass_matrix, which builds the incidence matrix and matches it. The system is
 * returned, with normalised equations, only if both tests succeed.
 */
#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/VariableScan.hpp"
#include "mfxform/platform/math/Matching.hpp"

#include <algorithm>

namespace mf::core::index_reduction {
namespace {

using math::core::SparseMatrix;

/// The Dots that an expression holds in every branch of its conditionals.
class BranchDots {
public:
    // The view is kept by reference and has to outlive this object. The scan's rule captures this,
    // so the object must stay in place.
    BranchDots(ScalarView const& view, KindSet waysToADot)
        : mView(view), mScan(waysToADot, [this](Expression const& e, VariableScan&) { contribute(e); })
    {
    }

    /// The list ends with the first conditional whose branches do not agree.
    Occurrences operator()(Expression const& e) { return mScan(e); }

    /// Whether both branches of each conditional hold the same Dots. Those in intermediates need not.
    bool agree(Expression const& e)
    {
        if (!e.contains(Kind::Conditional))
            return true;
        // The verdict is remembered per expression, since contribute and branchesAgree ask again
        // about operands that were already judged.
        return mAgreements(e, [&] {
            if (e.is(Kind::Conditional))
                return branchesAgree(e.get<Conditional>());
            if (e.is(op::Id::MatrixProduct))
                return agree(mView.expandProduct(e));
            return std::ranges::all_of(e.operands(),
                                       [&](Expression const& operand) { return agree(operand); });
        });
    }

private:
    bool branchesAgree(Conditional const& choice)
    {
        // Nested conditionals come first: the scan of a branch stops at a disagreement, and the
        // sizes compared below would then come from incomplete lists.
        if (!agree(choice.thenValue()) || !agree(choice.elseValue()))
            return false;
        // What the branches share is part of each list, so equal sizes mean equal sets. With x',
        // y' in one branch and x', z' in the other, the sizes are 1, 2 and 2 and the branches
        // disagree; with x', y' in both they are all 2.
        std::size_t const common = mScan(choice).size();
        return mScan(choice.thenValue()).size() == common && mScan(choice.elseValue()).size() == common;
    }

    void contribute(Expression const& e)
    {
        if (e.is(Kind::Dot)) {
            mScan.add({PathAndOrder::of(e)});
        } else if (e.is(Kind::Reference)) {
            // Values other than intermediates add nothing, since a plain reference is no Dot.
            if (Value const& value = mView.value(e.path()); value.is<Intermediate>())
                mScan.definition(e.path(), [&] { return mView.simplifiedDefinition(e.path()); });
        } else if (e.is(Kind::Conditional)) {
            mScan.commonToBranches(e.get<Conditional>().thenValue(), e.get<Conditional>().elseValue());
        } else if (e.is(op::Id::MatrixProduct)) {
            mScan.visit(mView.expandProduct(e));
        } else {
            // The operand is visited before it is judged, so the Dots common to its branches still
            // count, while the operands after a disagreement are left out.
            for (Expression const& operand : e.operands()) {
                mScan.visit(operand);
                if (!agree(operand))
                    break;
            }
        }
    }

    ScalarView const& mView;
    VariableScan mScan;
    NodeMemo<bool> mAgreements;
};

/// Whether each equation that holds Dots can have one of its own.
bool has_square_mass_matrix(Vector<Equation> const& equations, BranchDots& dotsOf)
{
    // Rows are Dots in the order they are first met, columns are the equations that hold any.
    // withDots is the current column and advances only past such an equation: for x' + y', then y
    // - 1, then x', the third equation gets column 1.
    qvf::SequenceSet<PathAndOrder> dots;
    std::vector<SparseMatrix::Element> entries;
    std::size_t withDots = 0;
    for (Equation const& equation : equations) {
        Occurrences const held = dotsOf(equation.expression());
        for (Occurrence const& dot : held) {
            dots.insert(dot.variable);
            entries.push_back({*dots.position(dot.variable), withDots, 1.0});
        }
        withDots += !held.empty();
    }
    // Two equations that both hold x' and no other Dot give one row and two columns; one column
    // stays unmatched and the result is false.
    std::vector<int> const dotOf = maximum_matching(SparseMatrix(dots.size(), withDots, entries));
    return std::ranges::count(dotOf, math::core::unmatched) == 0;
}

} // namespace

std::optional<System> with_checked_mass_matrix(System const& system, Provider const& provider)
{
    ScalarView const view(system.values(), provider);
    BranchDots dots(view, ways_to_a_dot(system.values()));
    Vector<Equation> const equations =
        mapEquations(system.equations(), [&](Expression const& e) { return view.normalize(e); });

    // The report shows the equation as it was before normalisation, found by the same index, which
    // relies on mapEquations keeping number and order.
    Expressions conditional;
    for (std::size_t i = 0; i < equations.size(); ++i)
        if (!dots.agree(equations[i].expression()))
            conditional.push_back(view.lower(system.equations()[i].expression()));
    report_conditional_equations("IndexReductionNonIdenticalDiffVars", conditional);

    // Runs even when conditionals disagree, so that one call can report both problems.
    bool const isSquare = has_square_mass_matrix(equations, dots);
    if (!isSquare)
        report("IndexReductionNonSquareMassMatrix");
    if (!isSquare || !conditional.empty())
        return std::nullopt;
    return system.withEquations(equations);
}

} // namespace mf::core::index_reduction
