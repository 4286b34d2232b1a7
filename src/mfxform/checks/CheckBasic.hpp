#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

struct CheckBasicResult {
    /// How many constant index elements were compared with their bounds, each occurrence counted.
    std::uint64_t indexChecks = 0;
    /// The continuous variables with the interface flag.
    qvf::SequenceSet<ValuePath> interfaceVariables;
};

/// Checks what the lowering transforms take for granted, and throws at the first violation. In order:
///
/// - The system is well formed (see `validate_system`).
/// - No constant index is negative or too large: "OutOfBoundIndexing". Only arrays are indexed: qvf::BadGet.
/// - Each part of the system holds only the operators that it may ("ExpressionNotAllowed",
///   "TransferFunctionDisallowed"), nested as they may be ("UnsupportedExpressionNesting"), on operands
///   that vary no more than they may ("DelayInvalidTaumax", "DelayMissingTaumax",
///   "ExpressionOfIncorrectVariability"). An intermediate is judged where it is used.
/// - Branch observables are affine, with constant coefficients.
/// - Edges, samples and the initial event stay in events and updates: "InstantaneousOperatorFound".
/// - References into instances name interface variables, of which the top system has none.
class CheckBasic {
public:
    struct UnexpectedOriginStack : qvf::Cloneable<UnexpectedOriginStack, qvf::InternalException> {
        UnexpectedOriginStack()
            : Cloneable("UnexpectedOriginStack", "an origin stack stands outside an assert")
        {
        }
    };

    struct InvalidConstrainedInterfaceVariable
        : qvf::Cloneable<InvalidConstrainedInterfaceVariable, qvf::InternalException> {
        InvalidConstrainedInterfaceVariable()
            : Cloneable("InvalidConstrainedInterfaceVariable",
                        "a constraint equation refers into an instance")
        {
        }
    };

    struct UnexpectedInterfaceVariable : qvf::Cloneable<UnexpectedInterfaceVariable, qvf::InternalException> {
        UnexpectedInterfaceVariable()
            : Cloneable("UnexpectedInterfaceVariable", "the top system has an interface variable")
        {
        }
    };

    struct InvalidInterfaceVariable : qvf::Cloneable<InvalidInterfaceVariable, qvf::InternalException> {
        InvalidInterfaceVariable()
            : Cloneable("InvalidInterfaceVariable",
                        "a reference into an instance names no interface variable")
        {
        }
    };

    struct NonlinearBranchObservable : qvf::Cloneable<NonlinearBranchObservable, qvf::InternalException> {
        NonlinearBranchObservable()
            : Cloneable("NonlinearBranchObservable", "a branch observable is not affine")
        {
        }
    };

    explicit CheckBasic(Provider provider, bool disallowTransferFunctions = false)
        : mProvider(std::move(provider)), mDisallowTransferFunctions(disallowTransferFunctions)
    {
    }

    void operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;

    /// The system may have interface variables; a reference into an instance throws std::out_of_range.
    void operator()(System const& system) const;

    /// The same, and gives the result's `indexChecks`.
    std::uint64_t test(System const& system) const;

    /// Checks one system of a bundle. `classes` holds the `interfaceVariables` of those that it instantiates.
    CheckBasicResult check(System const& system, ExpressionType const& types,
                           SubsystemResults const& classes) const;

private:
    Provider mProvider;
    bool mDisallowTransferFunctions;
};

} // namespace mf::core
