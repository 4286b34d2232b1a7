#pragma once

// Private to LowerAssertion and ImplicitAsserts: under which condition a node counts.

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/Origin.hpp"

namespace mf::core {

/// Empty for a node that always counts. It has one element, or the size of the node that it guards.
using Guard = std::optional<Expression>;

struct GuardedNode {
    Expression node;
    Guard guard;

    /// The innermost origin around the node's first occurrence.
    OptionalOrigin origin;

    /// Whether every occurrence stands under a NoImplicitAsserts tag.
    bool isExempt = false;
};

struct GuardRules {
    KindSet wanted;

    /// Nothing under a node of these kinds is reported.
    KindSet skipped;

    /// Whether an operand of And or Or counts only where those before it leave the result open.
    bool shortCircuit = false;

    /// With types, an array condition guards element by element wherever the shapes allow it. Without
    /// them, or where they do not, a branch counts if any element takes it.
    ExpressionType const* types = nullptr;
};

/// The wanted nodes of an expression, each once: operands before their node, from left to right.
///
/// A node that several branches share gets the disjunction of their conditions, so the guards
/// together are no larger than the expression. A condition that is exempt from domain checks stays so.
std::vector<GuardedNode> guarded_nodes(Expression const& root, GuardRules const& rules);

/// A part of the node, for use elsewhere: under a NoImplicitAsserts tag if the node is exempt.
Expression lifted(Expression const& part, GuardedNode const& from);

/// `!guard || predicate`, under the top origin of the predicate.
Expression guarded(Expression const& predicate, Guard const& guard);

/// The logical scalar that tells whether all, or any, elements hold.
Expression reduced_to_scalar(accum::Id reduction, Expression const& condition);

} // namespace mf::core
