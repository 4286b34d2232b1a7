#pragma once

// The one way to walk and rewrite expressions. A rule names the kinds that it cares about; descent,
// rebuilding, sharing and stack depth are dealt with here. Subtrees that hold none of those kinds are
// passed over in O(1). Operands are taken from left to right. No function body is entered and no
// reference is followed, unless the rule does so.

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"

#include <functional>

namespace mf::core {

/// How often a traversal handles a node that it can reach in several ways.
enum class Visit {
    /// At most once if it has operands; a leaf may be handled at each use. For rules whose answer
    /// depends on the node alone.
    OncePerNode,
    /// Likewise, but a small node may be handled at each use too. For rules without effects that run
    /// over every equation, where a table of all small nodes would cost more than it saves.
    OncePerLargeNode,
    /// Like OncePerNode, but once under each enclosing origin tag. For rules that read `origin()`.
    OncePerOrigin,
    /// Every time. For rules that make a value per occurrence, or that keep a context of their own.
    EveryOccurrence,
};

namespace detail {

class TraversalBase {
public:
    TraversalBase(TraversalBase const&) = delete;
    TraversalBase& operator=(TraversalBase const&) = delete;

    KindSet handled() const { return mHandled; }

    /// The origin of the innermost origin tag around the node being handled. A tag counts when the
    /// traversal passes it by itself or through `operands`.
    OptionalOrigin origin() const;

protected:
    /// A node and the origin tag above it.
    using Place = std::pair<Expression, Expression>;

    struct PlaceHash {
        std::size_t operator()(Place const& place) const;
    };

    struct SamePlace {
        bool operator()(Place const& a, Place const& b) const;
    };

    class InsideNode;

    TraversalBase(KindSet handled, Visit visit) : mHandled(handled), mVisit(visit) {}
    ~TraversalBase() = default;

    Place placeOf(Expression const& e) const;

    KindSet mHandled;
    Visit mVisit;
    Expression const* mOriginTag = nullptr;
};

} // namespace detail

/// Rewrites expressions by a rule. What does not change comes back as the same node.
///
/// The rule is given each outermost node of a handled kind, and decides whether to go on below it.
/// Keep one Rewriter for a whole system, so that its memo spans all equations.
class Rewriter : public detail::TraversalBase {
public:
    using Rule = std::function<Expression(Expression const& e, Rewriter& recurse)>;

    Rewriter(KindSet handled, Rule rule, Visit visit = Visit::OncePerNode)
        : TraversalBase(handled, visit), mRule(std::move(rule))
    {
    }

    /// Handles every occurrence of the kinds `perOccurrence`, and what holds none of them once per node.
    Rewriter(KindSet handled, Rule rule, KindSet perOccurrence) : Rewriter(handled, std::move(rule))
    {
        mPerOccurrence = perOccurrence;
    }

    /// A rule that follows a reference should call this inside a DefinitionMemo.
    Expression operator()(Expression const& e);

    /// The node over its rewritten operands.
    Expression operands(Expression const& e);

private:
    Expression apply(Expression const& e);

    Rule mRule;
    KindSet mPerOccurrence;
    tsl::robin_map<Place, Expression, PlaceHash, SamePlace> mResults;
};

/// Reads expressions by a rule, as Rewriter rewrites them.
class Walker : public detail::TraversalBase {
public:
    using Rule = std::function<void(Expression const& e, Walker& recurse)>;

    Walker(KindSet handled, Rule rule, Visit visit = Visit::OncePerNode)
        : TraversalBase(handled, visit), mRule(std::move(rule))
    {
    }

    void operator()(Expression const& e);

    /// Walks the node's operands.
    void operands(Expression const& e);

    /// Walks the definition of a value, unless this walker has entered it before. So a rule that
    /// follows references this way ends on cycles and is linear in the number of values.
    void definition(ValuePath const& path, Expression const& e);

    /// The same, but the origins around the reference do not reach into the definition.
    void definitionAlone(ValuePath const& path, Expression const& e);

private:
    Rule mRule;
    tsl::robin_set<Place, PlaceHash, SamePlace> mVisited;
    HashSet<std::pair<ValuePath, OptionalOrigin>> mEntered;
};

/// A rewrite or a walk of a single expression.
inline Expression rewrite(Expression const& root, KindSet handled, Rewriter::Rule rule,
                          Visit visit = Visit::OncePerNode)
{
    return Rewriter(handled, std::move(rule), visit)(root);
}

inline void walk(Expression const& root, KindSet handled, Walker::Rule rule, Visit visit = Visit::OncePerNode)
{
    Walker(handled, std::move(rule), visit)(root);
}

/// Calls `visitor` for every node of the kinds, outer nodes first, also inside one another.
void for_each_node(Expression const& root, KindSet kinds, FunctionRef<void(Expression const&)> visitor);

/// The node with `map` applied to each operand, from the left; the same node if none changed. For
/// recursions that pass a context down, or bring more up than an expression. It makes room on the
/// stack, but remembers nothing.
Expression map_operands(Expression const& e, FunctionRef<Expression(Expression const&)> map);

} // namespace mf::core
