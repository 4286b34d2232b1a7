#include "mfxform/elimination/OutputVarElim.hpp"

#include "mfxform/elimination/detail/Eliminable.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Differentiate.hpp"
#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/FindDifferential.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace mf::core {
namespace {

struct Candidates {
    /// The variables that may be solved for, in the order of the values.
    std::vector<ValuePath> variables;
    /// For each open variable, its position among the candidates, if it is one.
    std::vector<std::optional<std::size_t>> candidateOfOpen;
    /// The open variables, by their positions, that the usable equations reference, equation after
    /// equation. They are taken in the one walk of each equation, just before it is typed; a second
    /// walk later would find its nodes evicted at this size.
    std::vector<std::size_t> references;
    std::vector<std::size_t> referencesStart; // where each equation's references begin, and one past the last
};

/// Whether the entry is a variable that only its uses can keep from being eliminated. It reads nothing
/// behind the value's pointer.
bool is_open(ValueMap::value_type const& entry)
{
    Value const& value = entry.second;
    return value.is<Continuous>() && value.variablePriority() == Priority::None &&
           elimination::is_unconstrained(value) && !hasFlag(value, MFFlagStrings::integFlag());
}

/// The variables that only their uses can still exclude, by path and by their positions among the values.
struct OpenVariables {
    qvf::SequenceSet<ValuePath> paths;
    std::vector<std::size_t> positions;
};

OpenVariables open_variables(ValueMap const& values)
{
    // What makes a variable open lies beside the value's pointer, so this pass reads the entries alone,
    // in order, and a model without open variables costs no more than that.
    OpenVariables open;
    for (std::size_t position = 0; position < values.size(); ++position)
        if (auto const& entry = values.nth(position); is_open(entry)) {
            open.paths.insert(entry.first);
            open.positions.push_back(position);
        }
    return open;
}

Candidates findCandidates(System const& system, ExpressionType const& types)
{
    std::vector<bool> const dynamicEquations = findDynamicEquations(system);
    ValueMap const& values = system.values();
    // A use matters only where it names an open variable: marking it costs a look-up in a table that
    // is built once and no longer grows, where collecting every path that the uses name would insert
    // into one that grows with them. Without an open variable no use can exclude one, and the
    // references need no look at all. The differential variables are marked so too, rather than
    // gathered in a table of their own that each variable would then be looked up in.
    OpenVariables const open = open_variables(values);
    bool const anyOpen = !open.paths.empty();
    std::vector<bool> isUsed(open.paths.size());
    auto const excludeVariable = [&](ValuePath const& path) {
        if (auto const variable = open.paths.position(path))
            isUsed[*variable] = true;
    };
    forEachDifferentialVariable(system, excludeVariable);
    Walker exclude(Kind::Reference, [&](Expression const& e, Walker&) { excludeVariable(e.path()); });

    Candidates candidates;
    std::vector<std::size_t>& references = candidates.references;
    for (std::size_t i = 0; i < system.equations().size(); ++i) {
        Equation const& equation = system.equations()[i];
        std::size_t const start = references.size();
        candidates.referencesStart.push_back(start);
        if (!anyOpen)
            continue;
        read_ahead(system, equation);
        for_each_node(equation.expression(), Kind::Reference, [&](Expression const& e) {
            if (auto const variable = open.paths.position(e.path()); variable && !isUsed[*variable])
                references.push_back(*variable);
        });
        // An equation that names no open variable can neither keep one nor be solved for one, so it
        // is not typed: the typing of an equation costs more than the walk of its references.
        if (references.size() == start)
            continue;
        bool const holdsItsVariables = dynamicEquations[i] ||
                                       hasFlag(equation.flags(), DomainTags::domainTagComplex()) ||
                                       hasFlag(equation.flags(), DomainTags::domainTagDelay()) ||
                                       !types(equation.expression()).isScalar();
        if (holdsItsVariables)
            for (std::size_t const variable : std::span(references).subspan(start))
                isUsed[variable] = true;
        if (holdsItsVariables || has_domain_tag(equation.flags()))
            references.resize(start);
    }
    candidates.referencesStart.push_back(references.size());
    // Only a usable equation can be solved for a variable that it names: without one, there is nothing
    // left to exclude.
    if (references.empty())
        return candidates;
    for (auto const& [path, observable] : system.observables())
        if (observable.flags().has(ObservableFlags::Branch))
            exclude(observable.expression());
    for_each_expression(system, exclude, Parts::Values | Parts::ConstraintEquations);

    candidates.candidateOfOpen.resize(open.paths.size());
    for (std::size_t variable = 0; variable < open.paths.size(); ++variable)
        if (!isUsed[variable] && type_of(values.nth(open.positions[variable]).second, types).isScalar()) {
            candidates.candidateOfOpen[variable] = candidates.variables.size();
            candidates.variables.push_back(open.paths.nth(variable));
        }
    return candidates;
}

/// Solves a scalar equation for a variable that has a constant coefficient in it, and no other part.
class ScalarSolver {
public:
    ScalarSolver(System const& system, ExpressionType const& types, Provider const& provider)
        : mEvaluator(constant_evaluator(system, provider)),
          mVariability(system_variabilities(system)),
          mSplit(
              types, [this](Expression const& e) { return mVariability(e) == Variability::Constant; },
              [this](Expression const& e) { return isUnknown(e); })
    {
        mDifferentiate.expressionType(types);
    }

    ScalarSolver(ScalarSolver const&) = delete;

    std::optional<Expression> solve(Expression const& residual, ValuePath const& unknown)
    {
        mUnknown = unknown;
        auto const [constantPart, affinePart, rest] = mSplit(residual);
        double const coefficient = affinePart ? coefficientIn(*affinePart) : 0;
        if (coefficient == 0 || !std::isfinite(coefficient) || (rest && holdsUnknown(*rest)))
            return std::nullopt;
        if (!rest && !constantPart)
            return 0.0;
        Expression const others = rest && constantPart ? *rest + *constantPart : rest ? *rest : *constantPart;
        return coefficient == -1 ? others : others / -coefficient;
    }

private:
    bool isUnknown(Expression const& e) const { return e.asPath() && e.path() == mUnknown; }

    bool holdsUnknown(Expression const& e) const
    {
        bool holds = false;
        for_each_node(e, Kind::Reference, [&](Expression const& use) { holds |= isUnknown(use); });
        return holds;
    }

    double coefficientIn(Expression const& affinePart)
    {
        mDifferentiate.var(Var(mUnknown));
        std::vector<SparseDerivative> const derivatives = mDifferentiate.sparse(affinePart);
        return derivatives.empty() ? 0 : mEvaluator(derivatives.front().entries.front().value).real();
    }

    ValuePath mUnknown;
    ExpressionEvaluator mEvaluator;
    ExpressionVariability mVariability;
    ExtractAffineTerm mSplit;
    Differentiate mDifferentiate;
};

/// Which of the candidates, by their positions, occur in which of the usable equations that are left.
class Incidence {
public:
    explicit Incidence(Candidates const& candidates) : mUses(candidates.variables.size())
    {
        std::size_t const equations = candidates.referencesStart.size() - 1;
        mStart.reserve(equations + 1);
        for (std::size_t equation = 0; equation < equations; ++equation) {
            mStart.push_back(mVariables.size());
            auto const references =
                std::span(candidates.references)
                    .subspan(candidates.referencesStart[equation],
                             candidates.referencesStart[equation + 1] - candidates.referencesStart[equation]);
            for (std::size_t const open : references)
                if (auto const variable = candidates.candidateOfOpen[open])
                    add(equation, *variable);
        }
        mStart.push_back(mVariables.size());
    }

    /// Nothing unless the variable is in exactly one.
    std::optional<std::size_t> onlyEquationOf(std::size_t variable) const
    {
        return mUses[variable].count == 1 ? std::optional(mUses[variable].sum) : std::nullopt;
    }

    /// Returns its variables. Once an equation is removed, no variable names it as its only one, so it
    /// is removed once.
    std::span<std::size_t const> remove(std::size_t equation)
    {
        auto const variables =
            std::span(mVariables).subspan(mStart[equation], mStart[equation + 1] - mStart[equation]);
        for (std::size_t const variable : variables) {
            --mUses[variable].count;
            mUses[variable].sum -= equation;
        }
        return variables;
    }

private:
    /// The sum of the equations' positions names the last one that is left.
    struct Uses {
        std::size_t count = 0;
        std::size_t sum = 0;
        std::size_t lastAdded = 0;
    };

    void add(std::size_t equation, std::size_t variable)
    {
        Uses& uses = mUses[variable];
        if (uses.count > 0 && uses.lastAdded == equation)
            return;
        uses = {uses.count + 1, uses.sum + equation, equation};
        mVariables.push_back(variable);
    }

    // The variables of all equations in one array, equation after equation, since one small array for
    // each would cost an allocation each.
    std::vector<std::size_t> mVariables;
    std::vector<std::size_t> mStart; // where the variables of each equation begin, and one past the last
    std::vector<Uses> mUses;
};

struct Solutions {
    /// In the order of elimination.
    qvf::SequenceMap<ValuePath, Expression> definitions;
    std::vector<bool> isEquationKept;
};

/// Takes the variables in the order of their paths, and the neighbours of a solved one before the next.
Solutions solve_outputs(System const& system, Candidates const& candidates, ScalarSolver& solver)
{
    Incidence incidence(candidates);
    auto const pathOf = [&](std::size_t variable) { return candidates.variables[variable]; };
    std::vector<std::size_t> pending;
    auto const schedule = [&](auto const& variables) {
        std::size_t const earlier = pending.size();
        pending.insert(pending.end(), variables.begin(), variables.end());
        std::ranges::sort(pending.begin() + earlier, pending.end(), std::greater(), pathOf);
    };

    std::vector<std::size_t> outputs;
    for (std::size_t variable = 0; variable < candidates.variables.size(); ++variable)
        if (incidence.onlyEquationOf(variable))
            outputs.push_back(variable);
    schedule(outputs);

    Solutions solutions{.isEquationKept = std::vector(system.equations().size(), true)};
    while (!pending.empty()) {
        std::size_t const variable = pending.back();
        pending.pop_back();
        std::optional<std::size_t> const equation = incidence.onlyEquationOf(variable);
        if (!equation)
            continue;
        if (auto solution = solver.solve(system.equations()[*equation].expression(), pathOf(variable))) {
            solutions.definitions.insert(pathOf(variable), std::move(*solution));
            solutions.isEquationKept[*equation] = false;
            schedule(incidence.remove(*equation));
        }
    }
    return solutions;
}

/// A solution uses only variables that were solved after it, so the last one comes first.
ValueMap with_definitions(ValueMap const& values, qvf::SequenceMap<ValuePath, Expression> const& definitions)
{
    ValueMap result =
        values.filtered([&](ValuePath const& path, Value const&) { return !definitions.contains(path); });
    for (std::size_t i = definitions.size(); i-- > 0;) {
        auto const& [path, solution] = definitions.nth(i);
        result.insert(path, Intermediate(solution, values.at(path).get<Continuous>().origin()));
    }
    return result;
}

} // namespace

SystemBundle OutputVarElim::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"OutputVarElim", {"CheckBasic"}}, mProvider,
                            std::bind_front(&OutputVarElim::systemXform, this));
}

System OutputVarElim::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System OutputVarElim::systemXform(System const& system, ExpressionType const& types) const
{
    ScalarSolver solver(system, types, mProvider);
    Solutions const solutions = solve_outputs(system, findCandidates(system, types), solver);
    if (solutions.definitions.empty())
        return system;
    return system.withValues(with_definitions(system.values(), solutions.definitions))
        .withEquations(system.equations().selected(solutions.isEquationKept));
}

} // namespace mf::core
