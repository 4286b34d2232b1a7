#pragma once

// One class for each kind of node, but for constants and references, which Expression covers itself.
// Each is an Expression with a constructor and named accessors: `Der(1, x)` builds a node, and
// `e.get<Der>().in()` reads one. Constructors check operand counts and nothing else.
//
// Mind that `Last(Last(x))` is a copy, as for any class; `Last(Expression(Last(x)))` nests.
//
// Arrays are column-major and every index starts at 0.

#include "mfxform/platform/expr/Assert.hpp"
#include "mfxform/platform/expr/Expression.hpp"
#include "mfxform/platform/expr/Function.hpp"
#include "mfxform/platform/expr/TagData.hpp"

namespace mf::core {

template <Kind K>
class NodeOfKind : public Expression {
public:
    static constexpr Kind kind = K;

    NodeOfKind(Expression const& e, View) : Expression(e) {}

protected:
    struct Made {
        Expression node;
    };

    explicit NodeOfKind(Made made) : Expression(std::move(made.node)) {}

    std::optional<Expression> optionalOperand(std::size_t i) const
    {
        return i < operands().size() ? std::optional(operand(i)) : std::nullopt;
    }
};

/// The indices first, first + step, ..., as a count x 1 array.
struct Colon : NodeOfKind<Kind::Colon> {
    using NodeOfKind::NodeOfKind;
    Colon(std::uint64_t first, std::int64_t step, std::size_t count);

    std::uint64_t first() const;
    std::int64_t step() const;
    std::size_t count() const;
};

/// The real identity matrix of a size.
struct Eye : NodeOfKind<Kind::Eye> {
    using NodeOfKind::NodeOfKind;
    explicit Eye(ArraySize const& size);

    ArraySize const& size() const { return payload<ArraySize>(); }
};

/// An array whose elements all equal one scalar.
struct UniformArray : NodeOfKind<Kind::UniformArray> {
    using NodeOfKind::NodeOfKind;
    UniformArray(ArraySize const& size, Constant const& value);

    ArraySize const& size() const { return payload<std::pair<ArraySize, Constant>>().first; }
    Constant const& value() const { return payload<std::pair<ArraySize, Constant>>().second; }
};

/// An operator of lang/Operators.hpp. A wrong operand count throws InvalidOpArity.
struct Op : NodeOfKind<Kind::Op> {
    using NodeOfKind::NodeOfKind;
    Op(op::Id op, ExpressionList operands);

    op::Id op() const { return payload<op::Id>(); }
};

/// Reduces a whole array to 1x1.
struct Accum : NodeOfKind<Kind::Accum> {
    using NodeOfKind::NodeOfKind;
    Accum(accum::Id reduction, Expression const& in);

    accum::Id reduction() const { return payload<accum::Id>(); }
    Expression const& in() const { return operand(0); }
};

/// The linear position of the largest or smallest element, as a 1x1 array: BlockIndex(x, Extrema(x))
/// equals the Accum of that extreme, in value and type.
struct Extrema : NodeOfKind<Kind::Extrema> {
    using NodeOfKind::NodeOfKind;
    Extrema(extrema::Id extreme, Expression const& in);

    extrema::Id extreme() const { return payload<extrema::Id>(); }
    Expression const& in() const { return operand(0); }
};

/// Operands: condition, then-value, else-value. A branch of one element is broadcast.
template <Kind K>
struct BasicConditional : NodeOfKind<K> {
    using NodeOfKind<K>::NodeOfKind;
    BasicConditional(Expression const& condition, Expression const& thenValue, Expression const& elseValue);

    Expression const& condition() const { return this->operand(0); }
    Expression const& thenValue() const { return this->operand(1); }
    Expression const& elseValue() const { return this->operand(2); }
};

/// One condition chooses a whole branch; the other branch is not evaluated.
using Conditional = BasicConditional<Kind::Conditional>;

/// Chooses element by element.
using ArrayConditional = BasicConditional<Kind::ArrayConditional>;

/// Operands: the base, then at least one index.
template <Kind K>
struct BasicIndex : NodeOfKind<K> {
    using NodeOfKind<K>::NodeOfKind;
    BasicIndex(Expression const& base, ExpressionList indices);

    Expression const& base() const { return this->operand(0); }
    std::span<Expression const> indices() const { return this->operands().subspan(1); }
};

/// Takes one index, an array of linear positions, and gives an array shaped like it.
using BlockIndex = BasicIndex<Kind::BlockIndex>;

/// Takes a scalar or an array of indices for each dimension, and gives the array of all their
/// combinations. With fewer indices than dimensions, the last runs over the rest.
using ArrayIndex = BasicIndex<Kind::ArrayIndex>;

/// Gives one element, as a scalar. A single index is a linear position; with fewer indices than
/// dimensions, the last runs over the rest.
using ScalarIndex = BasicIndex<Kind::ScalarIndex>;

/// One element of a tuple.
struct Extract : NodeOfKind<Kind::Extract> {
    using NodeOfKind::NodeOfKind;
    Extract(Expression const& tuple, std::size_t position);

    Expression const& in() const { return operand(0); }
    std::size_t position() const { return payload<std::size_t>(); }
};

/// Joins one or more arrays along a dimension. A scalar counts as 1x1.
struct Concatenate : NodeOfKind<Kind::Concatenate> {
    static constexpr std::size_t vertically = 0;
    static constexpr std::size_t horizontally = 1;

    using NodeOfKind::NodeOfKind;
    Concatenate(ExpressionList parts, std::size_t dimension);

    std::size_t dimension() const { return payload<std::size_t>(); }
};

/// The tuple of one or more operands.
struct Join : NodeOfKind<Kind::Join> {
    using NodeOfKind::NodeOfKind;
    explicit Join(ExpressionList elements);
};

/// Operands: the arguments, one for each id of the function.
struct FunctionCall : NodeOfKind<Kind::FunctionCall> {
    using NodeOfKind::NodeOfKind;
    FunctionCall(Function const& function, ExpressionList arguments);

    Function const& function() const { return payload<Function>(); }
};

/// Takes a scalar as 1x1.
template <Kind K>
struct BasicResize : NodeOfKind<K> {
    using NodeOfKind<K>::NodeOfKind;
    BasicResize(Expression const& in, ArraySize const& size);

    Expression const& in() const { return this->operand(0); }
    ArraySize const& size() const { return this->template payload<ArraySize>(); }
};

/// The same elements as an array of another size.
using Reshape = BasicResize<Kind::Reshape>;

/// Tiles an array; the size gives the number of copies along each dimension.
using Repmat = BasicResize<Kind::Repmat>;

/// The same shape with another element type.
struct Conversion : NodeOfKind<Kind::Conversion> {
    using NodeOfKind::NodeOfKind;
    Conversion(ElementType target, Expression const& in);

    ElementType target() const { return payload<ElementType>(); }
    Expression const& in() const { return operand(0); }
};

/// A scalar as a 1x1 array. An array stays as it is.
struct ToArray : NodeOfKind<Kind::ToArray> {
    using NodeOfKind::NodeOfKind;
    explicit ToArray(Expression const& in);

    Expression const& in() const { return operand(0); }
};

/// An expression that carries asserts. Operands: the expression, then each assert's predicate.
struct Assertion : NodeOfKind<Kind::Assertion> {
    using NodeOfKind::NodeOfKind;
    Assertion(Expression const& expression, Vector<Assert> const& asserts);

    Expression const& expression() const { return operand(0); }
    std::span<Expression const> predicates() const { return operands().subspan(1); }
    Vector<Assert> asserts() const;
};

/// A call of one of the host's functions. Operands: the arguments.
struct ExternalCall : NodeOfKind<Kind::ExternalCall> {
    using NodeOfKind::NodeOfKind;
    ExternalCall(FunctionName const& name, ExpressionList arguments);

    FunctionName const& name() const { return payload<FunctionName>(); }
};

/// An annotation. It changes neither value nor type.
struct Tag : NodeOfKind<Kind::Tag> {
    using NodeOfKind::NodeOfKind;
    Tag(Expression const& in, TagData const& data);

    Expression const& in() const { return operand(0); }
    TagData const& data() const { return payload<TagData>(); }
};

/// A time derivative of any expression.
struct Der : NodeOfKind<Kind::Der> {
    using NodeOfKind::NodeOfKind;
    Der(std::size_t level, Expression const& in);

    std::size_t level() const { return payload<std::size_t>(); }
    Expression const& in() const { return operand(0); }
};

/// An integral over time. Operands: the integrand and, if there is one, the lower limit, which is
/// the length of a window that ends now.
struct Integ : NodeOfKind<Kind::Integ> {
    using NodeOfKind::NodeOfKind;
    explicit Integ(Expression const& integrand, std::optional<Expression> const& lowerLimit = {});

    Expression const& integrand() const { return operand(0); }
    std::optional<Expression> lowerLimit() const { return optionalOperand(1); }
};

/// The value that an expression had `tau` ago. Operands: in the constructor's order.
struct Delay : NodeOfKind<Kind::Delay> {
    using NodeOfKind::NodeOfKind;
    Delay(Expression const& expression, Expression const& tau, Expression const& history,
          std::optional<Expression> const& taumax = {});

    Expression const& expression() const { return operand(0); }
    Expression const& tau() const { return operand(1); }
    Expression const& history() const { return operand(2); }
    std::optional<Expression> taumax() const { return optionalOperand(3); }
};

/// A value passed through a frequency response, whose parts are functions of the frequency. Its
/// only operand is `tau`.
struct TransferFunction : NodeOfKind<Kind::TransferFunction> {
    using NodeOfKind::NodeOfKind;
    TransferFunction(ValuePath id, Function const& real, Function const& imag, Expression const& tau);

    /// The input. It hides Expression::id; the kind is known here.
    ValuePath const& id() const;
    Function const& real() const;
    Function const& imag() const;
    Expression const& tau() const { return operand(0); }
};

/// True at the instant at which a condition becomes true.
struct Edge : NodeOfKind<Kind::Edge> {
    using NodeOfKind::NodeOfKind;
    explicit Edge(Expression const& condition);

    Expression const& expression() const { return operand(0); }
};

/// The value just before the current event.
struct Last : NodeOfKind<Kind::Last> {
    using NodeOfKind::NodeOfKind;
    explicit Last(Expression const& expression);

    Expression const& expression() const { return operand(0); }
};

/// True at the event that starts the simulation.
struct InitialEvent : NodeOfKind<Kind::InitialEvent> {
    using NodeOfKind::NodeOfKind;
    InitialEvent();
};

/// A discrete value that becomes `func` of itself whenever the predicate fires. Operands: the
/// initial value, then the predicate.
struct Update : NodeOfKind<Kind::Update> {
    using NodeOfKind::NodeOfKind;
    Update(Function const& func, Expression const& initialValue, Expression const& eventPredicate);

    Function const& func() const { return payload<Function>(); }
    Expression const& initialValue() const { return operand(0); }
    Expression const& eventPredicate() const { return operand(1); }
};

/// True at the times offset, offset + period, ...
struct Sample : NodeOfKind<Kind::Sample> {
    using NodeOfKind::NodeOfKind;
    Sample(double period, double offset);

    double period() const;
    double offset() const;
};

struct StartTime : NodeOfKind<Kind::StartTime> {
    using NodeOfKind::NodeOfKind;
    StartTime();
};

struct Time : NodeOfKind<Kind::Time> {
    using NodeOfKind::NodeOfKind;
    Time();
};

/// A time derivative of one value, of any kind and to any level. It is a leaf.
struct Dot : NodeOfKind<Kind::Dot> {
    /// The value and the level.
    using Payload = std::pair<GeneralValuePath, std::size_t>;

    using NodeOfKind::NodeOfKind;
    explicit Dot(GeneralValuePath const& id, std::size_t level = 1);

    /// The value. It hides Expression::id; the kind is known here.
    GeneralValuePath const& id() const { return payload<Payload>().first; }
    std::size_t level() const { return payload<Payload>().second; }
};

/// The value that a node of the kinds `valueUses` names; throws qvf::BadGet for any other node.
GeneralValuePath used_path(Expression const& use);

} // namespace mf::core
