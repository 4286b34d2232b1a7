#pragma once

// The stages of PsVarElim. A ps variable is a continuous one with the psinput or the psoutput flag.

#include "mfxform/platform/expr/Differentiate.hpp"
#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::ps {

using Paths = qvf::SequenceSet<ValuePath>;

bool is_psinput(Value const& value);
bool is_psoutput(Value const& value);

/// Finds out whether an expression's only continuous quantities are ps variables, inputs and the time.
class PsEquationScanner {
public:
    struct Scan {
        bool accepted = true;
        /// The ps variables and inputs that it uses, also through intermediates.
        Paths paths;
    };

    PsEquationScanner(ValueMap const& values, ExpressionVariability variabilities)
        : mValues(values), mVariabilities(std::move(variabilities))
    {
    }

    Scan operator()(Expression const& e);

    /// Whether an intermediate that has been scanned uses a psoutput variable.
    bool reachesPsoutput(ValuePath const& intermediate) const
    {
        return mReachPsoutput.count(intermediate) != 0;
    }

    /// The ps variables that have been met together with a transfer function.
    Paths const& blocked() const { return mBlocked; }

private:
    struct Progress : Scan {
        NodeSet visited;
    };

    Scan scanAll(ExpressionList roots);
    void visit(Expression const& e, Progress& scan);
    void visitValue(ValuePath const& path, Scan& scan);
    void visitIntermediate(ValuePath const& path, Expression const& definition, Scan& scan);
    void visitElements(Expression const& e, Scan& scan);

    ValueMap const& mValues;
    ExpressionVariability mVariabilities;
    DefinitionMemo<Scan> mIntermediates;
    NodeMemo<Scan> mElementScans; // within one outermost scan
    HashSet<ValuePath> mReachPsoutput;
    Paths mBlocked;
};

struct Solution {
    Expression expression;
    ValueMap auxiliaries = {};
    /// The position of the equation that it comes from.
    std::size_t equation = 0;
};

using Solutions = qvf::SequenceMap<ValuePath, Solution>;

/// Solves a split equation for a variable of its affine part.
class BlockSolver {
public:
    BlockSolver(System const& system, ExpressionType const& types, ExpressionVariability variabilities,
                Provider const& provider);

    /// Nothing unless the coefficient is constant, finite, square and regular.
    std::optional<Solution> solveLinearBlock(ValuePath const& variable,
                                             ExtractAffineTerm::Output const& split);

    /// The summand of `known` in an affine part that holds just it and `other`.
    std::optional<Expression> linearTerm(ValuePath const& known, ValuePath const& other,
                                         Expression const& affinePart);

private:
    std::optional<math::core::SparseMatrix> constantCoefficient(ValuePath const& variable,
                                                                Expression const& affinePart);
    Solution substitute(ValuePath const& variable, Expression const& rest,
                        math::core::SparseMatrix const& diagonal,
                        std::optional<math::core::SparseMatrix::LUMatrices> const& factors) const;
    Expression asType(Expression const& e, Type const& type) const;

    ValueMap const& mValues;
    ExpressionType mTypes;
    ExpressionVariability mVariabilities;
    ExpressionEvaluator mEvaluator;
    Differentiate mDifferentiate;
};

/// Which variables are computed from which, and by which equations. Its vertices are the positions of
/// the system's values.
class SignalFlow {
public:
    explicit SignalFlow(System const& system);

    /// Whether the value is known without the graph: an input, or solved from constants and the time.
    bool isSource(ValuePath const& path) const { return mVertices[vertexOf(path)].isSource; }

    /// Records that `to` is computed from `from`. A second edge between two variables is ignored.
    void addDependency(std::size_t equation, ValuePath const& from, ValuePath const& to);

    /// Tells whether it was the variable's first solution. A variable with two is never eliminated.
    bool recordSolution(ValuePath const& variable, Solution solution);
    void addSource(ValuePath const& variable) { mVertices[vertexOf(variable)].isSource = true; }
    void block(ValuePath const& variable) { mBlocked.push_back(vertexOf(variable)); }

    /// The solutions of the variables that the sources reach and whose equations are used up on the way;
    /// nothing if there is no place to start from.
    std::optional<Solutions> propagate() &&;

private:
    struct Edge {
        std::size_t from, to, equation;
        bool isLive = true;
        bool isPending = true;
    };

    struct Vertex {
        std::vector<std::size_t> in, out;
        std::size_t inDegree = 0;
        bool hasSelfLoop = false;
        bool isSource = false;
        bool isEliminated = false;
        std::size_t enteredIn = 0; // the number of the last visit that has entered it
    };

    /// What one visit from a source removes from the graph when it is over.
    struct Visit {
        std::size_t number;
        std::vector<std::size_t> vertices = {};
        std::vector<std::size_t> edges = {};
    };

    std::size_t vertexOf(ValuePath const& path) const { return mValues.position(path).value(); }
    bool hasStartingPoint() const;
    void removeLoops();
    void enter(std::size_t vertex, Visit& visit);
    bool examine(std::size_t edge, Visit& visit);
    void settle(Edge& edge);
    void removeEdge(Edge& edge);
    void removeVertex(std::size_t vertex);

    ValueMap mValues;
    std::vector<Vertex> mVertices;
    std::vector<Edge> mEdges;
    HashSet<std::pair<std::size_t, std::size_t>> mConnected;
    std::vector<std::size_t> mPendingEdges; // for each equation
    std::vector<bool> mIsUsedUp;            // likewise
    Solutions mSolutions;
    std::vector<std::size_t> mOverDetermined;
    std::vector<std::size_t> mBlocked;
};

/// Reads solutions and dependencies off the equations that the scanner accepts.
SignalFlow analyse_equations(System const& system, ExpressionType const& types, Provider const& provider);

} // namespace mf::core::ps
