#pragma once

#include "mfxform/checks/detail/NoDynamic.hpp"
#include "mfxform/platform/expr/ExpressionVariability.hpp"

namespace mf::core::checks {

/// Checks the expressions of one part of a system: that they hold no refused kind of node, how their
/// operators nest, and how much their operands vary. An intermediate is checked in the surroundings of
/// its uses, and again only when a use is enclosed by something new. The arguments must outlive it.
/// Without `followsReferences`, the system must have no intermediates.
class ExpressionSemanticVisitor {
public:
    ExpressionSemanticVisitor(System const& system, ExpressionVariability const& variability,
                              NoDynamicVisitor& functions, KindSet refused, bool followsReferences);

    void operator()(Expression const& e) { visit(e, {}); }
    void checkAssert(Assert const& check);

    /// An expression without any of these passes in every context.
    KindSet handled() const { return mJudged | mRefused; }

private:
    /// One bit for each construct that matters for nesting.
    using Constructs = unsigned;

    struct Context {
        Constructs enclosing = 0;
        OptionalOrigin origin;
    };

    void visit(Expression const& e, Context const& context);
    void visitAll(std::span<Expression const> list, Context const& context);
    void visitNode(Expression const& e, Context const& context);
    void visitReference(ValuePath const& path, Context const& context);
    void visitTag(Tag const& tag, Context const& context);
    void visitDelay(Delay const& delay, Context const& context);

    /// The context inside a node of this kind; throws if it must not stand in `outer`.
    Context enter(Kind kind, Context const& outer) const;
    void require(Variability highest, Expression const& e, Context const& context) const;
    [[noreturn]] void refuse(Kind kind, Context const& context) const;
    [[noreturn]] void fail(qvf::Message message, Context const& context) const;

    System const& mSystem;
    ExpressionVariability const& mVariability;
    NoDynamicVisitor& mFunctions;
    KindSet mRefused;
    KindSet mJudged;
    HashMap<ValuePath, Constructs> mCheckedDefinitions;
    HashMap<Constructs, NodeSet> mCheckedNodes;
};

} // namespace mf::core::checks
