#pragma once

#include "mfxform/platform/expr/Expression.hpp"
#include "mfxform/platform/expr/Variability.hpp"

#include <functional>

namespace mf::core {

/// Gives the variability of any expression, lazily and memoised; `system_variabilities` makes one
/// for a system.
///
/// It is the maximum over the operands, assert predicates included. StartTime is parametric and an
/// Update discrete, whatever its operands; Time, Dot, subsystem references and the other operators
/// of time and events are continuous. Copies share their memo until one is given another hook.
class ExpressionVariability {
public:
    /// What a hook knows of a value: its variability, the definition that decides it, or nothing.
    /// An unknown value counts as continuous, but only for as long as it stays unknown.
    using Answer = std::variant<std::monostate, Variability, Expression>;
    using SymbolVariabilityFcn = std::function<Answer(ValuePath const&)>;

    /// Knows no value.
    ExpressionVariability();

    /// Throws CyclicDefinition when the answer would depend on itself.
    Variability operator()(Expression const& e) const;

    SymbolVariabilityFcn const& symbolVariabilityFcn() const;
    void symbolVariabilityFcn(SymbolVariabilityFcn hook);

private:
    class State;

    std::shared_ptr<State> mState;
};

} // namespace mf::core
