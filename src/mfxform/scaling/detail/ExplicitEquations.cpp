// Writes the new equations. The differential ones read M x' + A v + c + s = 0, with the states x, all
// variables v and the sinusoids s. Each new one takes a combination of their rows, so the inverse of M,
// which can be dense, is never formed.

#include "mfxform/frame/LinearRows.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"

namespace mf::core::irhc {
namespace {

/// The equations that stay as they are, and the states that they determine.
struct Kept {
    Vector<Equation> equations;
    HashSet<GeneralValuePath> states;
};

/// An algebraic equation stays, and so does one that has the derivative of an untouched state all to
/// itself, and no other. Nothing if one of the rest cannot be rewritten.
std::optional<Kept> kept_equations(LinearForm const& form, Demotion const& demotion)
{
    UsedValues const statesIn(transient_propagator(form.values),
                              system_selector<false, Continuous>(form.values));
    std::vector<std::optional<GeneralValuePath>> soleState(form.equations.size());
    HashMap<GeneralValuePath, std::size_t> equationCount;
    for (std::size_t i = 0; i < form.equations.size(); ++i) {
        if (!form.equations[i].isDifferential())
            continue;
        UsedSet const states = statesIn(*form.equations[i].derivatives);
        for (GeneralValuePath const& state : states)
            ++equationCount[state];
        if (states.size() == 1)
            soleState[i] = *states.begin();
    }

    Kept kept;
    for (std::size_t i = 0; i < form.equations.size(); ++i) {
        auto const& state = soleState[i];
        bool const ownsState = state && equationCount.at(*state) == 1 && demotion.untouched.contains(*state);
        if (ownsState)
            kept.states.insert(*state);
        if (ownsState || !form.equations[i].isDifferential())
            kept.equations.push_back(form.system.equations()[i]);
        else if (!form.equations[i].isRewritable())
            return std::nullopt;
    }
    return kept;
}

/// The elements of the states that need an explicit equation, and the derivative of each.
struct ExplicitElements {
    math::core::Flags isExplicit;
    OptionalExpressions derivatives;
};

ExplicitElements explicit_elements(LinearForm const& form, math::core::Flags const& staysDifferential,
                                   Demotion const& demotion, Kept const& kept)
{
    ExplicitElements elements{math::core::Flags(staysDifferential.size()), {}};
    for (VariableBlock const& state : form.states.blocks()) {
        if (kept.states.contains(state.path))
            continue;
        auto const part = demotion.differentialParts.find(state.path);
        Expression const whole = Dot(part == demotion.differentialParts.end() ? state.path : part->second);
        std::uint64_t position = 0;
        for (std::size_t j = state.first; j < state.first + state.count; ++j) {
            if (!staysDifferential[j])
                continue;
            elements.isExplicit[j] = true;
            elements.derivatives.push_back(state.isArray ? block_index_of(whole, {position++}) : whole);
        }
    }
    return elements;
}

/// The sinusoids of each row, in terms of the system's own values.
OptionalExpressions sinusoids_of(Rows const& rows, LinearForm const& form)
{
    DefinitionMemo<Expression> pieces;
    Rewriter inlinePieces(Kind::Reference, [&](Expression const& e, Rewriter& recurse) {
        if (form.system.values().contains(e.path()))
            return e;
        return pieces(e.path(), [&] { return recurse(*intermediate_definition(form.values, e.path())); });
    });
    return rows.elements([&](SplitEquation const& equation) {
        return equation.sinusoids ? std::optional(inlinePieces(*equation.sinusoids)) : std::nullopt;
    });
}

class DifferentialRows {
public:
    explicit DifferentialRows(LinearForm const& form)
        : mForm(form),
          mRows(form, "Mdd", [](SplitEquation const& equation) { return equation.isDifferential(); }),
          mMass(mRows.mass()),
          mCoefficients(mRows.coefficients()),
          mConstants(mRows.constants()),
          mSinusoids(sinusoids_of(mRows, form))
    {
    }

    /// x' + inverse(M) (A v + c + s), for some elements. Nothing if M is singular.
    std::optional<OptionalExpressions> solvedFor(ExplicitElements const& elements) const
    {
        std::optional<SparseMatrix> const weights = mMass.inverseRows(elements.isExplicit);
        return weights ? std::optional(withCombinations(elements.derivatives, *weights)) : std::nullopt;
    }

    /// L x', which is -L inverse(M) (A v + c). Nothing if that takes a row which cannot be rewritten.
    std::optional<OptionalExpressions> derivativeOf(SparseMatrix const& onStates) const
    {
        std::optional<SparseMatrix> const weights = mMass.transpose().solve(-onStates.transpose());
        if (!weights)
            return std::nullopt;
        for (std::size_t j = 0; j < weights->n(); ++j)
            if (mRows.needsUnrewritable(weights->column(j)))
                return std::nullopt;
        return withCombinations(OptionalExpressions(onStates.m()), weights->transpose());
    }

private:
    /// Adds weights * (A v + c + s).
    OptionalExpressions withCombinations(OptionalExpressions sums, SparseMatrix const& weights) const
    {
        addMatrixTerms(sums, weights * mCoefficients,
                       [&](std::size_t j) { return mForm.variables.element(j); });
        addConstantTerms(sums, weights * mConstants);
        addMatrixTerms(sums, weights, [&](std::size_t row) { return mSinusoids[row]; });
        return sums;
    }

    LinearForm const& mForm;
    Rows mRows;
    SparseMatrix mMass;
    SparseMatrix mCoefficients;
    SparseMatrix mConstants;
    OptionalExpressions mSinusoids;
};

OptionalExpressions integrated(HiddenConstraints const& constraints, VariableNumbering const& states)
{
    auto const& sources = *constraints.sources;
    OptionalExpressions sums(constraints.onStates.m());
    addMatrixTerms(sums, constraints.onStates, [&](std::size_t j) { return states.element(j); });
    addMatrixTerms(sums, sources.weights, [&](std::size_t row) { return sources.integrals[row]; });
    return sums;
}

} // namespace

std::optional<Vector<Equation>>
explicit_equations(LinearForm const& form, HiddenConstraints const& constraints, Demotion const& demotion)
{
    std::optional<Kept> kept = kept_equations(form, demotion);
    if (!kept)
        return std::nullopt;

    DifferentialRows const rows(form);
    auto const solved =
        rows.solvedFor(explicit_elements(form, constraints.staysDifferential, demotion, *kept));
    auto const constraining =
        constraints.sources ? integrated(constraints, form.states) : rows.derivativeOf(constraints.onStates);
    if (!solved || !constraining)
        return std::nullopt;

    for (OptionalExpressions const* sums : {&*solved, &*constraining})
        for (std::optional<Expression> const& sum : *sums)
            kept->equations.emplace_back(sum.value_or(0.0));
    return std::move(kept->equations);
}

} // namespace mf::core::irhc
