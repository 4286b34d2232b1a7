/*
 * Turns the equations of a system into a signal-flow graph, with solutions for the variables that
 * can be solved for. Each equation is scanned first; an accepted one is then split into a part
 * that is affine in its variables and a remainder. For component equations the number of variables
 * in the affine part decides: one is solved for at once, two wait until the sources are known, and
 * more only leave edges. Equations with the signal flow flag are handled by the number of
 * variables they use. The solver gives the solutions, and the graph collects them until `run`
 * hands it out.
 */
#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/values/FindDifferential.hpp"

namespace mf::core::ps {
namespace {

using Split = ExtractAffineTerm::Output;

/// An equation with two psoutput variables. It can be solved for either once the other is known.
struct TwoVariables {
    std::size_t equation;
    Paths variables;
    Paths rest;
    Split split;
};

class EquationParser {
public:
    EquationParser(System const& system, ExpressionType const& types, Provider const& provider)
        : mSystem(system),
          mValues(system.values()),
          mTypes(types),
          mVariabilities(system_variabilities(system)),
          mScan(mValues, mVariabilities),
          mSolver(system, types, mVariabilities, provider),
          mFlow(system)
    {
    }

    SignalFlow run() &&
    {
        DifferentialInfo const differential = findDifferential(mSystem);
        std::vector<PsEquationScanner::Scan> scans;
        // All equations are scanned before one is parsed: inlining asks the scanner which
        // intermediates reach a psoutput variable, and it can tell only for those already scanned.
        for (Equation const& equation : mSystem.equations())
            scans.push_back(mScan(equation.expression()));

        for (std::size_t e = 0; e < scans.size(); ++e)
            if (scans[e].accepted)
                parseEquation(e, scans[e].paths);
        // Pairs wait until here because `resolve` asks for sources, and an equation further down
        // the list may have added one.
        for (TwoVariables const& pair : mPairs)
            resolve(pair);

        // Parsing scans parts of equations too, so the blocked set is read only when that is over.
        for (auto const& [path, value] : mValues)
            if (mScan.blocked().contains(path) ||
                ((is_psinput(value) || is_psoutput(value)) && differential.differentialVariables.count(path)))
                mFlow.block(path);
        return std::move(mFlow);
    }

private:
    void parseEquation(std::size_t e, Paths const& paths)
    {
        Equation const& equation = mSystem.equations()[e];
        // A flagged equation with a single variable depends on nothing else, so that variable
        // becomes a source if it can be solved for. With none or more than two, the equation adds
        // nothing to the graph.
        if (!hasFlag(equation.flags(), MFFlagStrings::signalFlag()))
            parseComponentEquation(e, mInline(equation.expression()));
        else if (paths.size() == 1)
            define(paths.nth(0), e, splitFor(paths.nth(0), equation.expression()), {});
        else if (paths.size() == 2)
            parseConnection(e, equation.expression());
    }

    /// A self-loop keeps a variable that this equation cannot give from passing its other edges on.
    void parseComponentEquation(std::size_t e, Expression const& residual)
    {
        Split const split =
            splitBy(residual, [&](ValuePath const& path) { return is_psoutput(mValues.at(path)); });
        Paths const linear = collectVpsInExpr(split.affinePart);
        Paths const rest = collectVpsInExpr(split.remainder);
        switch (linear.size()) {
        case 0:
            // The variable itself is in `rest`, so the same call also gives it its self-loop.
            for (ValuePath const& variable : rest)
                if (is_psoutput(mValues.at(variable)))
                    addDependencies(e, rest, variable);
            return;
        case 1: return define(linear.nth(0), e, split, rest);
        case 2: return mPairs.push_back({e, linear, rest, split});
        default:
            for (ValuePath const& variable : linear) {
                mFlow.addDependency(e, variable, variable);
                addDependencies(e, rest, variable);
            }
        }
    }

    /// In `a - b` the right side follows from the left.
    void parseConnection(std::size_t e, Expression const& residual)
    {
        Expression const& difference = pop_tags(residual);
        if (!difference.is(op::Id::Minus))
            return;
        Paths const left = mScan(difference.operand(0)).paths;
        Paths const right = mScan(difference.operand(1)).paths;
        // Both variables can be on one side, as in (a + b) - 1; the other side then has none and
        // the equation is left out.
        if (left.empty() || right.empty())
            return;
        define(right.nth(0), e, splitFor(right.nth(0), residual), {left.nth(0)});
    }

    void resolve(TwoVariables const& pair)
    {
        // Each variable is tried in turn with the other as the known one, which has to be a
        // source. The first that can be solved for ends the search, so the equation gives one
        // solution at most.
        for (std::size_t k = 0; k < 2; ++k) {
            ValuePath const& solved = pair.variables.nth(k);
            ValuePath const& known = pair.variables.nth(1 - k);
            std::optional<Expression> const term =
                mFlow.isSource(known) ? mSolver.linearTerm(known, solved, *pair.split.affinePart)
                                      : std::nullopt;
            if (!term)
                continue;
            Split split = pair.split;
            // The term of `known` also stays in the affine part, but the solver differentiates
            // that part by `solved` alone, so it counts once. For 2*u + 4*v + w = 0 with u known,
            // the remainder becomes w + 2*u and v = (w + 2*u) / -4.
            split.remainder = split.remainder ? *split.remainder + *term : *term;
            if (std::optional<Solution> const solution = solve(solved, pair.equation, split)) {
                mFlow.addDependency(pair.equation, known, solved);
                addDependencies(pair.equation, pair.rest, solved);
                mFlow.recordSolution(solved, *solution);
                return;
            }
        }
    }

    void define(ValuePath const& variable, std::size_t e, Split const& split, Paths const& needs)
    {
        std::optional<Solution> const solution = solve(variable, e, split);
        // An equation that cannot be solved, or that gives a variable its second solution, adds no
        // edges and no source here.
        if (!solution || !mFlow.recordSolution(variable, *solution))
            return;
        if (needs.empty())
            mFlow.addSource(variable);
        addDependencies(e, needs, variable);
    }

    std::optional<Solution> solve(ValuePath const& variable, std::size_t e, Split const& split)
    {
        std::optional<Solution> solution = mSolver.solveLinearBlock(variable, split);
        if (solution)
            solution->equation = e;
        return solution;
    }

    void addDependencies(std::size_t e, Paths const& from, ValuePath const& to)
    {
        for (ValuePath const& path : from)
            mFlow.addDependency(e, path, to);
    }

    Paths collectVpsInExpr(std::optional<Expression> const& part)
    {
        return part ? mScan(*part).paths : Paths();
    }

    Split splitBy(Expression const& residual, FunctionRef<bool(ValuePath const&)> isVariable) const
    {
        auto const isCoefficient = [&](Expression const& e) {
            return mVariabilities(e) < Variability::Continuous;
        };
        return ExtractAffineTerm(mTypes, isCoefficient, [&](Expression const& e) {
            return e.asPath() && isVariable(e.path());
        })(residual);
    }

    /// An input is never solved for.
    Split splitFor(ValuePath const& variable, Expression const& residual) const
    {
        return splitBy(residual, [&](ValuePath const& path) {
            return path == variable && !mValues.at(path).is<Input>();
        });
    }

    Expression inlined(Expression const& reference)
    {
        ValuePath const& path = reference.path();
        // Expanding these intermediates lets the split see the psoutput variables inside them. The
        // others stay references, and the memo keeps each expanded definition for its next use.
        return mScan.reachesPsoutput(path)
                   ? mInlined(path, [&] { return mInline(*mValues.at(path).definition()); })
                   : reference;
    }

    // The scanner and the solver are built from fields declared above them, so this order matters.
    System const& mSystem;
    ValueMap const& mValues;
    ExpressionType mTypes;
    ExpressionVariability mVariabilities;
    PsEquationScanner mScan;
    BlockSolver mSolver;
    SignalFlow mFlow;
    std::vector<TwoVariables> mPairs;
    DefinitionMemo<Expression> mInlined;
    // The lambda holds `this`, so a copied or moved parser would still inline through the old one.
    Rewriter mInline{Kind::Reference, [this](Expression const& e, Rewriter&) { return inlined(e); }};
};

} // namespace

SignalFlow analyse_equations(System const& system, ExpressionType const& types, Provider const& provider)
{
    return EquationParser(system, types, provider).run();
}

} // namespace mf::core::ps
