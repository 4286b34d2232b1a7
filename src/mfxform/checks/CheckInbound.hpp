#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Checks a model as the front end hands it over: that its instances, classes and references into
/// instances fit together, and that its equations and continuous variables refer to one another.
///
/// Throws "NoVariablesInEquation" for the first equation without a variable, and "UnreferencedVariables"
/// with a cause for each variable without an equation. Only ordinary equations and the intermediates
/// that they reach count, and only plain references: a front end writes a derivative as Der, not as Dot.
/// The variable of a branch observable needs no equation, and one at the interface of a class may get
/// it from each system that instantiates the class. Mistakes of the front end throw the classes below,
/// and a cycle of intermediates CyclicDefinition.
class CheckInbound {
public:
    struct UndefinedSubsystemClassName : qvf::Cloneable<UndefinedSubsystemClassName, qvf::InternalException> {
        UndefinedSubsystemClassName()
            : Cloneable("UndefinedSubsystemClassName",
                        "an instance names a class that the bundle does not hold")
        {
        }
    };

    struct UnusedSubsystem : qvf::Cloneable<UnusedSubsystem, qvf::InternalException> {
        UnusedSubsystem() : Cloneable("UnusedSubsystem", "no instance uses a class of the bundle") {}
    };

    struct UndefinedSubsystemId : qvf::Cloneable<UndefinedSubsystemId, qvf::InternalException> {
        UndefinedSubsystemId()
            : Cloneable("UndefinedSubsystemId", "a reference names an instance that its system does not hold")
        {
        }
    };

    struct UnexpectedValueInInboundSystem
        : qvf::Cloneable<UnexpectedValueInInboundSystem, qvf::InternalException> {
        UnexpectedValueInInboundSystem()
            : Cloneable("UnexpectedValueInInboundSystem",
                        "a reference names a value that its class lacks, or one that only transforms make")
        {
        }
    };

    struct UndefinedValueInInboundSystem
        : qvf::Cloneable<UndefinedValueInInboundSystem, qvf::InternalException> {
        UndefinedValueInInboundSystem()
            : Cloneable("UndefinedValueInInboundSystem",
                        "an equation refers to a value that its system lacks")
        {
        }
    };

    struct SubsystemArgumentsMismatch : qvf::Cloneable<SubsystemArgumentsMismatch, qvf::InternalException> {
        SubsystemArgumentsMismatch()
            : Cloneable("SubsystemArgumentsMismatch",
                        "the arguments of an instance are not the parameters of its class")
        {
        }
    };

    void operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;

    /// For a system without instances; an instance throws std::out_of_range.
    void operator()(System const& system) const;
};

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

struct UnreferencedVariable : resource_core::BaseMsgID {
    explicit UnreferencedVariable(qvf::ustring name);
};

} // namespace quarvel::common::mf::system::xform
