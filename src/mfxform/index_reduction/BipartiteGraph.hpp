#pragma once

#include "mfxform/index_reduction/PathAndOrder.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"
#include "mfxform/platform/system/System.hpp"

#include <span>

namespace mf::core {

namespace index_reduction {
class ScalarView;
struct SimplifiedDefinitions;
} // namespace index_reduction

/// An equation that index reduction has to differentiate has no derivative.
struct BadDerivative : std::exception {
    char const* what() const noexcept override { return "BipartiteGraph::differentiate"; }
};

/// The position of a node among the equations, or among the variables, of its graph.
using NodeId = std::uint32_t;
inline constexpr NodeId noNode = std::numeric_limits<NodeId>::max();

struct BipartiteNode {
    /// The next and the previous link of its chain: x, x', x'', or an equation and its derivatives.
    NodeId successor = noNode;
    NodeId predecessor = noNode;
    /// The number of its chain. Chains count from 0, in the order of the system's equations or values.
    NodeId chain = 0;
    /// Its partner, and its neighbours in the order of linking; these are of the other kind.
    NodeId match = noNode;
    std::vector<NodeId> edges;

    bool hasSuccessor() const { return successor != noNode; }
    bool hasPredecessor() const { return predecessor != noNode; }
    bool isMatched() const { return match != noNode; }
};

struct EquationNode : BipartiteNode {
    /// Simplified, and with its literal indices resolved.
    Equation equation;
    /// How often it has been differentiated.
    std::size_t order = 0;
};

struct VariableNode : BipartiteNode {
    PathAndOrder variable;
    /// The fundamental algorithm has found it superseded by its derivative.
    bool isEliminated = false;
};

/// The structure of one system of scalar equations: a node for each equation, one for each continuous
/// variable and each of its derivatives, and an edge wherever a variable occurs in an equation.
///
/// An IndexReductionAlgorithm matches the nodes and differentiates equations; the export turns the
/// outcome back into a system. Nodes and edges are only ever added, behind those that are there.
class BipartiteGraph {
public:
    using PathSet = qvf::SequenceSet<ValuePath>;

    /// With `fullDependencies`, an equation depends on the definitions of its modes and on all operands
    /// of its conditionals; without, only on what both branches of a conditional hold.
    ///
    /// An input derivative is a variable that is tied to an input so that its Dot can stand for the
    /// input's. That Dot counts as known in the system's own equations. The first constructor
    /// recognises those that LowerDers made, by their names.
    BipartiteGraph(System const& system, Provider provider, bool fullDependencies = true);
    BipartiteGraph(System const& system, Provider provider, PathSet inputDerivatives,
                   bool fullDependencies = true);

    /// The first, with the simplified definitions of the system's values that earlier stages have made.
    BipartiteGraph(System const& system, Provider provider,
                   std::shared_ptr<index_reduction::SimplifiedDefinitions> definitions);
    ~BipartiteGraph();

    System const& system() const { return mSystem; }
    Provider const& provider() const { return mProvider; }
    index_reduction::ScalarView const& view() const;
    PathSet const& inputDerivatives() const { return mInputDerivatives; }
    std::vector<EquationNode> const& equations() const { return mEquations; }
    std::vector<VariableNode> const& variables() const { return mVariables; }

    /// Whether some variable occurs in each of the system's own equations.
    bool noEmptyEquations() const { return mNoEmptyEquations; }

    /// A row for each equation, and a column for the highest derivative of each variable.
    math::core::SparseMatrix incidenceMatrix() const;

    /// False when each equation can have a variable of its own, a variable and its derivatives counting
    /// as one; otherwise it throws a MessageException, whose causes name the variables that occur in no
    /// equation. It never returns true.
    bool checkStructuralSingularity() const;

    /// Appends the derivative of an equation that has none yet. Reports why, and throws BadDerivative,
    /// if it cannot; after that the graph is of no further use.
    void differentiate(NodeId equation);

    /// Makes the two partners; whoever had either of them has to be given another.
    void match(NodeId equation, NodeId variable);

    /// Marks each variable whose derivative is in the graph.
    void eliminateSupersededVariables();

    /// The reduced system of a graph that an algorithm has run on; nothing, as a rule after a report,
    /// if no equation was differentiated or the system cannot be made. The variables that it ties to
    /// inputs join `inputDerivatives`, which is all that it changes of the graph.
    std::optional<System> exportReducedSystem(bool dummyDerivatives) const;

private:
    struct Services;

    struct Link {
        NodeId equation;
        NodeId variable;
    };

    void populate();
    NodeId findVariable(PathAndOrder const& variable) const;
    NodeId addVariable(PathAndOrder const& variable, NodeId predecessor);
    NodeId variableWithLowerOrders(PathAndOrder const& variable);
    void link(NodeId equation, NodeId variable);
    void linkVariables(std::span<Link const> links);

    System mSystem;
    Provider mProvider;
    mutable PathSet mInputDerivatives; // grows in the export, which is const to every other member
    std::unique_ptr<Services> mServices;
    std::vector<EquationNode> mEquations;
    std::vector<VariableNode> mVariables;
    std::vector<NodeId> mNodeOfValue; // by position in the value map
    NodeId mVariableChains = 0;
    bool mNoEmptyEquations = true;
};

/// Writes the graph for Graphviz, with the edges of the matching in black. "f_2''" is the second
/// equation, differentiated twice. Eliminated variables are left out.
std::ostream& operator<<(std::ostream& out, BipartiteGraph const& graph);

} // namespace mf::core
