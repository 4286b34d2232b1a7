#pragma once

#include "mfxform/index_reduction/IndexReductionMethod.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

namespace index_reduction {
class ScalarView;
struct SimplifiedDefinitions;
} // namespace index_reduction

/// Reduces the differential index of one system, by differentiating the equations that its structure
/// calls for.
///
/// Needs a system whose events, delays, integrals and Der operators are lowered. The result has first
/// derivatives only. With `dummyDerivatives`, an equation stays beside its derivatives and some Dots
/// become algebraic variables; without, it becomes a constraint equation.
///
/// It is deliberately narrow. A system comes back exactly as it was, with the reason reported through
/// IndexReductionMessenger, if
/// - it is algebraic, or its index is low already;
/// - a variable or an equation is an array, other than a vector of at most three elements;
/// - an equation that needs it cannot be differentiated, or would need a second derivative of an input;
/// - its structure depends on the branch that a conditional takes;
/// - it is linear with index 2, which is left to the solver;
/// - literal coefficients do not suffice to choose the dummy derivatives, as in a Cartesian pendulum;
/// - the matching takes more than 128 passes;
/// - the result would have equations with Dots that cannot each have a Dot of their own.
///
/// Only a structurally singular system under the fundamental algorithm is an error: it throws
/// StructurallySingularSystemFound or StructurallySingularSystemChain. Under the extended one it comes
/// back without a report, and so does a system whose mass matrix no new variables can make square.
class IndexReductionXform {
public:
    using Algorithm = IndexReductionOptions::Algorithm;

    IndexReductionXform(Provider provider, Algorithm method, bool dummyDerivatives = false,
                        bool reorderEquations = false);
    IndexReductionXform(Provider provider, IndexReductionOptions const& options);

    /// `changed` tells whether the result is a reduced system, and not the input.
    System operator()(System const& system, bool& changed) const;
    System operator()(System const& system) const;

    // The stages that come before the matching

    /// Whether no equation holds a Dot, directly or through intermediates. Conditions do not count.
    bool is_algebraic(System const& system) const;

    /// Splits vector variables and equations into scalars; a vector lives on as an intermediate, and
    /// its scalars get no origin, and each gets its element of the vector's initial range. If any has more
    /// than three elements, nothing is split.
    System scalarize(System const& system) const;

    /// Whether a scalarised system has a supported form; if not, it reports why.
    bool check(System const& system) const;

    /// Simplifies the equations, and removes from each the variables that cancel out of it.
    System simplify(System const& system) const;

private:
    std::optional<System> reduce(System const& system) const;

    /// The same, over a view of the system's values that scalarising has filled.
    bool check(System const& system, index_reduction::ScalarView const& view) const;

    /// The same, with the simplified definitions of the system's values, if given.
    System simplify(System const& system,
                    std::shared_ptr<index_reduction::SimplifiedDefinitions> const& definitions) const;

    Provider mProvider;
    Algorithm mMethod;
    bool mDummyDerivatives;
    bool mReorderEquations;
};

} // namespace mf::core
