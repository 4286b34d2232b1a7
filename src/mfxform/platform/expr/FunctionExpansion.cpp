/*
 * Expands an inline call by substitution. The one-argument form passes the function's body to the
 * other form, which rewrites the nodes that name a value and swaps those whose path is an id for
 * the call's operand at the same position, so ids and operands must run in parallel.
 */
#include "mfxform/platform/expr/FunctionExpansion.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

#include <algorithm>

namespace mf::core {
namespace {

/// A use of an id, with the argument in the id's place.
Expression bound(Expression const& use, Expression const& argument)
{
    Expression const& bare = pop_tags(argument);
    if (use.is(Kind::Dot)) {
        std::size_t const level = use.get<Dot>().level();
        // With level 2, an argument `v` gives Dot(v, 2), while `3*v` names no value and gives
        // Der(2, 3*v).
        if (bare.is(only(Kind::Reference, Kind::SubsystemReference)))
            return Dot(used_path(bare), level);
        return Der(level, argument);
    }
    if (use.is(Kind::TransferFunction)) {
        auto const filter = use.get<TransferFunction>();
        return TransferFunction(bare.path(), filter.real(), filter.imag(), filter.tau());
    }
    return argument;
}

} // namespace

Expression FunctionExpansion::operator()(FunctionCall const& call) const
{
    return (*this)(call, call.function().value());
}

Expression FunctionExpansion::operator()(FunctionCall const& call, Expression const& overIds) const
{
    auto const& ids = call.function().ids();
    return rewrite(overIds, valueUses, [&](Expression const& e, Rewriter& recurse) {
        Expression const use = recurse.operands(e);
        // The argument goes in after the recursion and is not rewritten itself: with ids (a, b)
        // and arguments (b, 1), a use of `a` becomes `b`, not 1.
        auto const* const id = std::find(ids.begin(), ids.end(), used_path(use));
        return id == ids.end() ? use : bound(use, call.operand(id - ids.begin()));
    });
}

} // namespace mf::core
