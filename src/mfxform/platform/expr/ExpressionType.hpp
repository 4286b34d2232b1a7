#pragma once

#include "mfxform/platform/expr/Expression.hpp"

#include <functional>

namespace mf::core {

/// An expression cannot be typed. The message shows it and the types of its operands.
struct TypeMismatch : qvf::Cloneable<TypeMismatch, qvf::MessageException> {
    using Cloneable::Cloneable;
};

/// Gives the type of any expression, lazily and memoised; `system_types` makes one for a system.
///
/// Tags are transparent; Dot and TransferFunction have the type of their value. Index values are not
/// looked at, a scalar can be indexed, and a conditional broadcasts a branch of one element. Copies
/// share their memo until one of them is given another hook, and a hook may use the typer again.
class ExpressionType {
public:
    using SymbolTypeFcn = std::function<Type(ValuePath const&)>;
    using RecursiveSymbolTypeFcn = std::function<Type(ValuePath const&, ExpressionType const&)>;
    using EvidentTypeFcn = std::function<std::optional<Type>(ValuePath const&)>;
    using SubsystemSymbolTypeFcn = std::function<Type(SubsystemValuePath const&)>;

    ExpressionType();

    /// Throws TypeMismatch, UndefinedValue or CyclicDefinition, or what the provider throws.
    Type operator()(Expression const& e) const;
    Type operator()(ValuePath const& path) const;

    SymbolTypeFcn symbolTypeFcn() const;
    void symbolTypeFcn(SymbolTypeFcn hook);

    /// A hook that is handed this typer, to type a definition with. It is spared, and so is the memo,
    /// for the values whose type `evident` can tell at a glance.
    void recursiveSymbolTypeFcn(RecursiveSymbolTypeFcn hook, EvidentTypeFcn evident = {});

    /// An empty hook stands for the default one.
    SubsystemSymbolTypeFcn const& subsystemSymbolTypeFcn() const;
    void subsystemSymbolTypeFcn(SubsystemSymbolTypeFcn hook);

    /// False while that hook is the default one, which guesses.
    bool knowsSubsystemTypes() const;

    /// Where external functions are found.
    Provider const& provider() const;
    void provider(Provider provider);

    /// Knows no value: it throws UndefinedValue.
    static SymbolTypeFcn defaultSymbolTypeFcn();

    /// Takes every value of a subsystem for a real scalar.
    static SubsystemSymbolTypeFcn defaultSubsystemSymbolTypeFcn();

private:
    struct Hooks;
    struct State;

    Hooks& changeHooks();

    std::shared_ptr<State> mState;
};

} // namespace mf::core
