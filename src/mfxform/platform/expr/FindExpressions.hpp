#pragma once

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Origin.hpp"

#include <functional>

namespace mf::core {

/// Finds where in the modeller's source the nodes stand that a selector accepts.
///
/// Each match gives the innermost origin around it, or an empty optional if there is none; the search
/// goes on below it, and ends on cycles. What held no match is not searched again, so one finder
/// should serve a whole system, and its hooks must not change their answers.
class FindExpressions {
public:
    using Origins = std::set<OptionalOrigin>;
    using Selector = std::function<bool(Expression const&)>;

    /// Gives the definition through which a use of this value is searched, if there is one.
    using Propagator = std::function<std::optional<Expression>(ValuePath const&)>;

    /// Runs the finder on those operands of a node that are to be searched. The finder keeps track of
    /// the current origin.
    using Recursor = std::function<void(FindExpressions const&, Expression const&, Origins&)>;

    /// By default nothing matches, no reference is followed, and all operands are searched.
    void selector(Selector hook);
    void propagator(Propagator hook);
    void recursor(Recursor hook);

    /// Adds the origins of the matches in `e`.
    void operator()(Expression const& e, Origins& origins) const;

private:
    struct Search;

    void visit(Expression const& e, Origins& origins) const;
    void inspect(Expression const& e, Origins& origins) const;

    Selector mSelector;
    Propagator mPropagator;
    Recursor mRecursor;
    mutable NodeSet mWithoutMatch;
    mutable Search* mSearch = nullptr;
};

} // namespace mf::core
