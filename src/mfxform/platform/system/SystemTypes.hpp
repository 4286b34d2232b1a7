#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/ExpressionVariability.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

using SubsystemTypes = ExpressionType::SubsystemSymbolTypeFcn;

/// The typer of a system's expressions. Making it costs O(1).
///
/// A variable has the type of its initial value, and a defined value that of its definition. A
/// Delayed has the type of `expr` or, where that leads back to it, of `hist` (a scalar one repeated
/// to the shape of `tau`). A SampleHit is a logical scalar.
ExpressionType system_types(ValueLookup values, SubsystemTypes subsystemTypes, Provider provider);
ExpressionType system_types(ValueLookup values, Provider provider);

/// A typer for other values, with the subsystem types and the provider of `types`.
ExpressionType system_types(ValueLookup values, ExpressionType const& types);

/// What `types(path)` gives, for a caller that has the value in hand: it saves the look-up.
Type type_of(Value const& value, ExpressionType const& types);

/// The typers of all systems of a bundle; each knows the values of its system's instances.
class ExpressionTypeBundle {
public:
    ExpressionTypeBundle(SystemBundle bundle, Provider provider);

    /// Throws std::out_of_range for a class that the bundle does not hold.
    ExpressionType operator()(SystemPath const& path) const;

private:
    class State;

    std::shared_ptr<State> mState;
};

inline ExpressionTypeBundle system_bundle_types(SystemBundle const& bundle, Provider const& provider)
{
    return {bundle, provider};
}

/// A ConstantValue is constant, both kinds of parameter are parametric, both discrete kinds are
/// discrete, a Mode has its own level, and an Intermediate that of its definition. All other values
/// are continuous, as is a path for as long as it is unknown.
ExpressionVariability system_variabilities(ValueLookup values);

} // namespace mf::core
