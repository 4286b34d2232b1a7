/*
 * Builds and grows the graph of equations and variables on which index reduction runs. The
 * constructors normalize each equation, collect its occurrences and give each variable its chain
 * of lower derivatives; the variables' edge lists are filled in bulk at the end. Later,
 * differentiate() appends derived equations and links them one edge at a time. Each edge is held
 * at both of its ends, and the two lists have to agree. Nodes refer to each other by index,
 * because the vectors that hold them may reallocate as they grow.
 */
#include "mfxform/index_reduction/BipartiteGraph.hpp"

#include "mfxform/index_reduction/detail/Occurrences.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/TimeDerivatives.hpp"
#include "mfxform/platform/math/Matching.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <numeric>
#include <ostream>

namespace mf::core {

using namespace index_reduction;
using math::core::SparseMatrix;

namespace {

/// "input_derivative" and a number, and nothing else.
bool names_input_derivative(ValuePath const& path)
{
    constexpr std::string_view base = "input_derivative";
    std::string_view const name = path.tail().name();
    // The bare prefix has to be excluded on its own: with nothing behind it, find_first_not_of
    // returns npos just as it does for "input_derivative12". A name such as "input_derivative1a"
    // fails at the "a".
    return path.head().empty() && !path.tail().index() && name.starts_with(base) && name != base &&
           name.find_first_not_of("0123456789", base.size()) == name.npos;
}

BipartiteGraph::PathSet input_derivatives_of(System const& system)
{
    BipartiteGraph::PathSet found;
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>() && names_input_derivative(path))
            found.insert(path);
    return found;
}

void report_no_derivative()
{
    IndexReductionMessenger::verbosePrint(
        {quarvel::common::mf::system::xform::IndexReductionFailDerivative()},
        IndexReductionMessenger::summary);
}

// Goes over the edges from the equations' side, so that an edge is not written again from its
// variable. Two calls, one for each value of `matched`, split the edges into two groups without
// overlap.
void write_edges(std::ostream& out, BipartiteGraph const& graph, bool matched)
{
    for (NodeId id = 0; id < graph.equations().size(); ++id) {
        EquationNode const& equation = graph.equations()[id];
        for (NodeId const neighbour : equation.edges) {
            VariableNode const& node = graph.variables()[neighbour];
            // A variable without a partner has noNode as its match, which equals no id here, so
            // its edges fall into the unmatched group.
            if (node.isEliminated || (node.match == id) != matched)
                continue;
            out << "\"f_" << equation.chain + 1 << std::string(equation.order, '\'') << "\"--\""
                << node.variable.path << std::string(node.variable.order, '\'') << "\"\n";
        }
    }
}

} // namespace

/// They live as long as the graph, so that their memos span all equations and differentiations.
struct BipartiteGraph::Services {
    Services(ValueMap const& values, Provider const& provider, bool fullDependencies,
             std::shared_ptr<SimplifiedDefinitions> definitions = {})
        : view(values, provider, {}, std::move(definitions)),
          occurrences(view, fullDependencies),
          derivative(view)
    {
    }

    // Declared first because members are constructed in this order, and the two below are built on
    // the view.
    ScalarView view;
    OccurrenceCollector occurrences;
    TimeDerivatives derivative;
};

BipartiteGraph::BipartiteGraph(System const& system, Provider provider, bool fullDependencies)
    : BipartiteGraph(system, std::move(provider), input_derivatives_of(system), fullDependencies)
{
}

// The services are built from mProvider and not from the parameter, which has been moved from by
// then. This relies on mProvider being declared before mServices.
BipartiteGraph::BipartiteGraph(System const& system, Provider provider, PathSet inputDerivatives,
                               bool fullDependencies)
    : mSystem(system),
      mProvider(std::move(provider)),
      mInputDerivatives(std::move(inputDerivatives)),
      mServices(std::make_unique<Services>(system.values(), mProvider, fullDependencies))
{
    populate();
}

BipartiteGraph::BipartiteGraph(System const& system, Provider provider,
                               std::shared_ptr<SimplifiedDefinitions> definitions)
    : mSystem(system),
      mProvider(std::move(provider)),
      mInputDerivatives(input_derivatives_of(system)),
      mServices(std::make_unique<Services>(system.values(), mProvider, true, std::move(definitions)))
{
    populate();
}

// Defaulted here and not in the header, since the unique_ptr can destroy Services only where that
// type is complete.
BipartiteGraph::~BipartiteGraph() = default;

ScalarView const& BipartiteGraph::view() const
{
    return mServices->view;
}

void BipartiteGraph::populate()
{
    mEquations.reserve(mSystem.equations().size());
    mVariables.reserve(2 * mSystem.equations().size()); // with room for a derivative of each
    // Each value gets an entry, continuous or not, so that a position in the value map can serve
    // as the index. If the values are x, p and y, and only p is not continuous, the entries are 0,
    // noNode and 1.
    for (auto const& [path, value] : mSystem.values())
        mNodeOfValue.push_back(value.is<Continuous>() ? addVariable({path}, noNode) : noNode);

    std::vector<Link> links;
    for (Equation const& equation : mSystem.equations()) {
        read_ahead(mSystem, equation);
        auto const id = static_cast<NodeId>(mEquations.size());
        Expression const e = view().normalize(equation.expression());
        mEquations.push_back({{.chain = id}, equation.withExpression(e)});

        Occurrences const occurrences = mServices->occurrences(e);
        // Judged before the Dots of input derivatives are dropped below, so an equation that holds
        // nothing but such a Dot does not count as empty.
        mNoEmptyEquations &= !occurrences.empty();
        // This reference stays valid throughout the loop: variableWithLowerOrders() may grow
        // mVariables, but not mEquations.
        std::vector<NodeId>& edges = mEquations[id].edges;
        edges.reserve(occurrences.size());
        for (Occurrence const& occurrence : occurrences) {
            if (occurrence.variable.order > 0 && mInputDerivatives.contains(occurrence.variable.path))
                continue;
            if (NodeId const variable = variableWithLowerOrders(occurrence.variable); variable != noNode) {
                // Only the equation's end of the edge is entered here. The variable's end waits in
                // `links` for linkVariables(), and leaving out either would make the two edge
                // lists disagree.
                edges.push_back(variable);
                links.push_back({id, variable});
            }
        }
    }
    linkVariables(links);
}

/// The equations come in the order of the model and their variables in any order, so that linking
/// one edge at a time would wait for a variable's node, and grow its list, at each edge. A counting
/// sort by variable first gathers each variable's equations, in the order of linking, in a dense array.
void BipartiteGraph::linkVariables(std::span<Link const> links)
{
    // Counts are entered one place further on, so that the running sum turns them into offsets.
    // For three variables with 2, 0 and 1 links, {0, 2, 0, 1} becomes {0, 2, 2, 3}: variable 0
    // owns the places 0 and 1, variable 1 none, variable 2 place 2.
    std::vector<std::uint32_t> start(mVariables.size() + 1, 0);
    for (Link const& link : links)
        ++start[link.variable + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());

    std::vector<NodeId> equations(links.size());
    // Write cursors, one for each variable. They are a copy because `start` is needed unchanged
    // below to bound each variable's range.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (Link const& link : links)
        equations[next[link.variable]++] = link.equation;

    for (NodeId variable = 0; variable < mVariables.size(); ++variable) {
        std::vector<NodeId>& edges = mVariables[variable].edges;
        edges.insert(edges.end(), equations.begin() + start[variable],
                     equations.begin() + start[variable + 1]);
    }
}

// Walks from the variable itself along as many successors as the order says, and gives noNode if
// the chain is shorter or the value is not continuous. The path has to be in the system's value
// map.
NodeId BipartiteGraph::findVariable(PathAndOrder const& variable) const
{
    NodeId node = mNodeOfValue[mSystem.values().position(variable.path).value()];
    for (std::size_t order = 0; order < variable.order && node != noNode; ++order)
        node = mVariables[node].successor;
    return node;
}

// With noNode as predecessor this opens a new chain; otherwise the node joins the predecessor's.
// The predecessor must be the last of its chain, or its former successor would be cut off. Both
// callers look for an existing node first.
NodeId BipartiteGraph::addVariable(PathAndOrder const& variable, NodeId predecessor)
{
    auto const id = static_cast<NodeId>(mVariables.size());
    NodeId const chain = predecessor == noNode ? mVariableChains++ : mVariables[predecessor].chain;
    mVariables.push_back({{.predecessor = predecessor, .chain = chain}, variable});
    if (predecessor != noNode)
        mVariables[predecessor].successor = id;
    return id;
}

/// A system may hold x'' without x'. The Dot of what is no continuous variable gets no node.
NodeId BipartiteGraph::variableWithLowerOrders(PathAndOrder const& variable)
{
    // For x'' where only x has a node, the loop adds x' behind x and then x'' behind x'. Orders
    // that exist already are just passed through.
    NodeId node = findVariable({variable.path});
    for (std::size_t order = 1; order <= variable.order && node != noNode; ++order)
        node = mVariables[node].hasSuccessor() ? mVariables[node].successor
                                               : addVariable({variable.path, order}, node);
    return node;
}

void BipartiteGraph::link(NodeId equation, NodeId variable)
{
    mEquations[equation].edges.push_back(variable);
    mVariables[variable].edges.push_back(equation);
}

void BipartiteGraph::differentiate(NodeId equation)
{
    Expression const source = mEquations[equation].equation.expression();
    std::optional<Expression> const derivative = mServices->derivative(source);
    if (!derivative) {
        report_no_derivative();
        report_equation("IndexReductionFailPrintDerivative", source);
        throw BadDerivative();
    }

    auto const id = static_cast<NodeId>(mEquations.size());
    mEquations[equation].successor = id;
    // The new node is complete before push_back can reallocate, so its initializers may still read
    // from mEquations.
    mEquations.push_back({{.predecessor = equation, .chain = mEquations[equation].chain},
                          Equation(*derivative),
                          mEquations[equation].order + 1});

    // Unlike populate(), this links the Dots of input derivatives as well. If an equation holds
    // the Dot of such a variable u, no node was made for u'; differentiated, it holds u'', whose
    // predecessor is then not found unless another derived equation has added u'.
    for (auto const& [variable, isRepeated] : mServices->occurrences(*derivative)) {
        NodeId node = findVariable(variable);
        if (node == noNode) {
            // The lower order is missing where this is the second derivative of an input.
            NodeId const predecessor = findVariable({variable.path, variable.order - 1});
            if (predecessor == noNode) {
                report_no_derivative();
                // The derived equation has been appended by now, perhaps with some of its edges,
                // and nothing takes it back. That is why the graph cannot be used after this.
                throw BadDerivative();
            }
            node = addVariable(variable, predecessor);
        }
        link(id, node);
    }
}

void BipartiteGraph::match(NodeId equation, NodeId variable)
{
    mEquations[equation].match = variable;
    mVariables[variable].match = equation;
}

void BipartiteGraph::eliminateSupersededVariables()
{
    for (VariableNode& node : mVariables)
        node.isEliminated = node.hasSuccessor();
}

SparseMatrix BipartiteGraph::incidenceMatrix() const
{
    std::vector<SparseMatrix::Element> entries;
    std::size_t columns = 0;
    for (VariableNode const& node : mVariables) {
        if (node.hasSuccessor())
            continue;
        for (NodeId const equation : node.edges)
            entries.push_back({equation, columns, 1.0});
        // Columns are numbered apart from the nodes, since superseded variables get none. With the
        // nodes x, y and x', in this order, y has column 0 and x' column 1.
        ++columns;
    }
    return {mEquations.size(), columns, entries};
}

bool BipartiteGraph::checkStructuralSingularity() const
{
    std::vector<SparseMatrix::Element> entries;
    // The chain serves as the column, so that x and x' compete for a single equation between them.
    for (VariableNode const& node : mVariables)
        for (NodeId const equation : node.edges)
            entries.push_back({equation, node.chain, 1.0});
    SparseMatrix const incidence(mEquations.size(), mVariableChains, entries);

    // Chains may be left over, equations may not: 4 chains of which 1 is unmatched cover 3
    // equations, and the check passes.
    auto const unmatchedChains = std::ranges::count(maximum_matching(incidence), math::core::unmatched);
    if (incidence.n() - unmatchedChains == incidence.m())
        return false;

    Causes unused;
    for (VariableNode const& node : mVariables) {
        // Only the first node of a chain is looked at, so a variable is named once. Its column
        // gathers the entries of all its orders, so one that occurs only as x' counts as used.
        if (node.hasPredecessor() || !incidence.column(node.chain).empty())
            continue;
        ValuePath const& path = node.variable.path;
        unused.emplace_back(xform_message("EliminatedContinuousVariable", {to_user_string(path.tail())}),
                            mSystem.values().at(path).get<Continuous>().origin());
    }
    // The other message is for systems with enough variables, badly spread: of three equations,
    // two hold only x and the third holds y and z.
    bool const lacksVariables = !unused.empty() || incidence.n() < incidence.m();
    throw_message(
        xform_message(lacksVariables ? "StructurallySingularSystemChain" : "StructurallySingularSystemFound"),
        mSystem.notes(), unused);
}

std::ostream& operator<<(std::ostream& out, BipartiteGraph const& graph)
{
    out << "graph mfgraph {\n"
        << "node [shape=circle, fixedsize=0]\n"
        << "edge [color=\"gray\", style=\"setlinewidth(2)\"]\n";
    write_edges(out, graph, false);
    // In Graphviz an edge statement sets the defaults for the edges that follow it, so it has to
    // stand between the two groups.
    out << "edge [color=\"black\", style=\"setlinewidth(4)\"]\n";
    write_edges(out, graph, true);
    return out << '}' << std::endl;
}

} // namespace mf::core
