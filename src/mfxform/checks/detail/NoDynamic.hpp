#pragma once

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::checks {

/// The modelling language's word for Time, a dynamic operator or a call.
qvf::ustring keyword_of(Kind kind);

/// "ExpressionNotAllowed", with that word.
qvf::Message not_allowed(Kind kind);

/// Refuses the dynamic operators: Der, Dot, Integ, Delay and TransferFunction. It looks into
/// intermediates and the bodies of functions, each once. The system must outlive it.
class NoDynamicVisitor {
public:
    /// Without `followsReferences` it takes the system to hold no intermediate, and looks up no
    /// reference.
    NoDynamicVisitor(System const& system, bool followsReferences);

    void operator()(Expression const& e) { mExpressions(e); }

    /// What an expression must hold for the visitor to look at it.
    KindSet handled() const { return mExpressions.handled(); }

    /// An operator in the body that has no origin of its own is reported at `origin`.
    void checkFunction(Function const& function, OptionalOrigin const& origin);

private:
    void visit(Expression const& e, Walker& recurse);

    System const& mSystem;
    Walker mExpressions;
    Walker mBodies; // follows no reference: those in a body name arguments
    OptionalOrigin mCallOrigin;
};

} // namespace mf::core::checks
