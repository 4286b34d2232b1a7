/*
 * Searches an expression, and the definitions that its references lead to, for a node that passes
 * a test. Each step first prunes by the kinds in the subtree, then asks the test, then goes on
 * into the operands or, for a reference, into the definition, with one memo for nodes and one for
 * definitions. The predicates handed out wrap such a search and compare its answer with
 * `whenFound`.
 */
#include "mfxform/platform/system/ContainsExpression.hpp"

#include "mfxform/platform/expr/Memo.hpp"

#include <algorithm>

namespace mf::core {
namespace {

class Search {
public:
    /// `isHit` may answer for a whole subtree; subtrees without any of the `relevant` kinds hold no hit.
    Search(ExpressionPredicate isHit, KindSet relevant, ValueLookup values, ContainsPropagator propagator)
        : mIsHit(std::move(isHit)), mRelevant(relevant), mValues(std::move(values)), mPropagator(propagator)
    {
    }

    bool operator()(Expression const& e)
    {
        if (!e.contains(mRelevant))
            return false;
        return mNodes.ifLarge(e, [&] {
            if (mIsHit(e))
                return true;
            // `std::ref` keeps the recursion on this object; a copy would fill memos of its own.
            return e.is(Kind::Reference) ? inDefinition(e.path())
                                         : std::ranges::any_of(e.operands(), std::ref(*this));
        });
    }

private:
    bool inDefinition(ValuePath const& path)
    {
        // An unknown path, or a value that the propagator gives no expression for, counts as no
        // hit.
        Value const* value = mValues.find(path);
        Expression const* definition = value ? mPropagator(*value) : nullptr;
        return definition && mDefinitions(path, [&] { return (*this)(*definition); });
    }

    ExpressionPredicate mIsHit;
    KindSet mRelevant;
    ValueLookup mValues;
    ContainsPropagator mPropagator;
    NodeMemo<bool> mNodes;
    DefinitionMemo<bool> mDefinitions;
};

ExpressionPredicate answering(bool whenFound, Search search)
{
    return [whenFound, shared = std::make_shared<Search>(std::move(search))](Expression const& e) {
        return (*shared)(e) == whenFound;
    };
}

} // namespace

ContainsPropagator ce_intermediate_propagator()
{
    return [](Value const& value) { return value.is<Intermediate>() ? value.definition() : nullptr; };
}

ExpressionPredicate contains_expression(ExpressionPredicate test, ValueLookup values, bool whenFound,
                                        ContainsPropagator propagator)
{
    return answering(whenFound, {std::move(test), anyKind, std::move(values), propagator});
}

ExpressionPredicate contains_expression(KindSet kinds, ValueLookup values, bool whenFound,
                                        ContainsPropagator propagator)
{
    auto const holdsKind = [kinds](Expression const& e) { return e.contains(kinds); };
    // References stay relevant even if they are not wanted: without `Kind::Reference`, the sum of
    // a literal and a reference to an intermediate would be pruned before the definition, which
    // may hold the kind, is looked at.
    return answering(whenFound, {holdsKind, kinds | Kind::Reference, std::move(values), propagator});
}

} // namespace mf::core
