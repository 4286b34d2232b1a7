#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Turns events and Update nodes into discrete variables that state their own next value, as nested
/// conditionals over the predicates. Edges become caches, samples become sample hits, and the initial
/// event a variable that is true once.
///
/// In inner-loop mode the events stay, and each update is a Join of that value and an indicator which
/// tells when it applies. A later run with `impulses` removes the events, and appends a second such
/// pair whose predicates answer to impulses.
///
/// Updates are sought in equations, constraint equations, values and observables. The operators of a
/// predicate are not sought in the intermediates that it reads: the check of instantaneity counts such a
/// read as one that may hold over intervals.
/// What is exempt from domain checks stays so wherever the lowering moves it.
///
/// A malformed event throws a qvf::MessageException: a logical event variable, a predicate that is not
/// instantaneous or nests event operators, an assignment to something that is no event variable or of
/// another type, or two assignments that could coincide. A predicate that reads an intermediate holding
/// an edge, a sample, the initial event or a marked predicate, which could not be lowered there, throws
/// "InstantaneousOperatorFound" at the intermediate. See also EventEquation.
class LowerEvents {
public:
    explicit LowerEvents(Provider provider, bool impulses = false)
        : mProvider(std::move(provider)), mImpulses(impulses)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

    /// The run without `impulses`.
    System systemXform(System const& system, ExpressionType const& types) const;

    /// The run with `impulses`. Needs what `systemXform` has made in inner-loop mode. A predicate that is
    /// not linear never fires at an impulse; "NonlinearEventPredicateWarning" says so if the host asks.
    System systemXformImpulses(System const& system, ExpressionType const& types) const;

private:
    System lower(System const& system, ExpressionType const& types) const;

    Provider mProvider;
    bool mImpulses;
};

} // namespace mf::core
