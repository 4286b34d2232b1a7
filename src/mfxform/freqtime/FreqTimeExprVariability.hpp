#pragma once

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Variability.hpp"

#include <functional>

namespace mf::core {

/// How an expression varies once the time domain is held fixed.
///
/// It is the maximum over the operands, as for ExpressionVariability, but Time and Dot count as constant.
/// The hooks answer for references; without one, a reference aborts. Answers are remembered, also when a
/// hook is replaced, so set the hooks first.
class FreqTimeExprVariability {
public:
    /// The variability of a value, or the definition that decides it.
    using Answer = std::variant<Variability, Expression>;
    using SymbolVariabilityFcn = std::function<Answer(ValuePath const&)>;
    using SubsystemSymbolVariabilityFcn = std::function<Variability(SubsystemValuePath const&)>;

    FreqTimeExprVariability();

    void symbolVariabilityFcn(SymbolVariabilityFcn hook) { mOfSymbol = std::move(hook); }
    void subsystemSymbolVariabilityFcn(SubsystemSymbolVariabilityFcn hook)
    {
        mOfSubsystemSymbol = std::move(hook);
    }

    /// Throws CyclicDefinition when the answer would depend on itself.
    Variability operator()(Expression const& e) const;

private:
    Variability ofValue(ValuePath const& path) const;
    Variability ofOperands(Expression const& e) const;

    SymbolVariabilityFcn mOfSymbol;
    SubsystemSymbolVariabilityFcn mOfSubsystemSymbol;
    mutable NodeMemo<Variability> mNodes;
    mutable DefinitionMemo<Variability> mValues;
};

/// While this is set, PhasorBasic admits what PhasorRestriction would reject. Process-wide and unguarded;
/// initially false.
void setFreqtimeRelax(bool relax);
bool getFreqtimeRelax();

} // namespace mf::core
