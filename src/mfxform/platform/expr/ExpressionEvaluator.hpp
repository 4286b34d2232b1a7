#pragma once

#include "mfxform/platform/expr/Causes.hpp"
#include "mfxform/platform/expr/ExpressionType.hpp"

#include <functional>

namespace mf::core {

/// An expression needs something that the evaluator was not given; the message names it.
struct NotEvaluable : qvf::Cloneable<NotEvaluable, qvf::MessageException> {
    explicit NotEvaluable(Expression const& unknown);
};

/// Gives the value of a path, or nothing, without throwing, for a path that it does not know.
using SymbolFcn = std::function<std::optional<Constant>(ValuePath const&)>;

/// Asks `first`, and `second` about what `first` does not know.
SymbolFcn operator|(SymbolFcn first, SymbolFcn second);

/// Is given the ID and the finished text of a warning.
using WarningFcn = std::function<void(qvf::MessageId const&, qvf::ustring const&)>;

/// Hands warnings to qvf::Warning.
WarningFcn defaultWarningHandleFcn();

/// Computes the value of an expression, lazily and memoised; `constant_evaluator` makes one for a
/// system. It knows only what its hooks tell it, and never guesses.
///
/// A conditional evaluates only the branch that it takes. Last has the value of its operand; the other
/// operators of time and events have none. An Assertion always checks its asserts: a false error
/// throws, a false warning goes to the warning function.
///
/// With implicit asserts off, as they are at first, results are IEEE and a bad index reads NaN. With
/// them on, a bad index or a failed domain check throws, unless it stands under a NoImplicitAsserts
/// tag or cannot affect the result.
///
/// Copies share their memo until a setter is called, which starts a new one. A hook may use the
/// evaluator again, and may come to know more paths, but must not change an answer.
class ExpressionEvaluator {
public:
    using RecursiveSymbolFcn =
        std::function<std::optional<Constant>(ValuePath const&, ExpressionEvaluator const&)>;
    using SubsystemSymbolFcn = std::function<std::optional<Constant>(SubsystemValuePath const&)>;
    using FunctionFcn = std::function<std::optional<Constant>(FunctionName const&, Constants const&)>;
    using TupleFcn = std::function<std::optional<Expression>(ValuePath const&)>;

    ExpressionEvaluator();

    /// Throws a qvf::MessageException: NotEvaluable, CyclicDefinition, or that of a failed check.
    Constant operator()(Expression const& e) const;

    /// Nothing where the call operator throws NotEvaluable, at no cost. Failed checks still throw,
    /// so this is the form for a hook.
    std::optional<Constant> ifKnown(Expression const& e) const;

    /// Nothing wherever the call operator throws a MessageException.
    std::optional<Constant> tryEvaluate(Expression const& e) const;

    /// A slot is an order of derivative: 0 answers references, 1 answers a Dot of level 1, and so on.
    /// The getters never give an empty function.
    SymbolFcn symbolFcn(std::size_t slot = 0) const;
    void symbolFcn(SymbolFcn hook, std::size_t slot);
    void subsystemSymbolFcn(SubsystemSymbolFcn hook, std::size_t slot);

    /// Is asked about a reference before slot 0, and is handed an evaluator for its definition.
    RecursiveSymbolFcn recursiveSymbolFcn() const;
    void recursiveSymbolFcn(RecursiveSymbolFcn hook);

    /// Gives the definition of a value from which an Extract takes: no Constant can hold a tuple.
    void tupleFcn(TupleFcn hook);

    /// Evaluates external calls.
    void functionFcn(FunctionFcn hook);

    void warningFcn(WarningFcn hook);
    void noteMapper(NoteMapper mapper);
    void time(std::optional<double> time);
    void startTime(std::optional<double> time);

    /// Types the branch that a conditional does not take, which has a say in the result's type. By
    /// default a symbol has the type of its value. A branch that cannot be typed has no say.
    void expressionType(ExpressionType types);

    /// The provider serves the default typing.
    void implicitAssertsOn(Provider provider);
    void implicitAssertsOff();

private:
    struct Settings;
    class State;

    explicit ExpressionEvaluator(std::shared_ptr<State> state) : mState(std::move(state)) {}

    Settings& changeSettings();

    std::shared_ptr<State> mState;
};

} // namespace mf::core
