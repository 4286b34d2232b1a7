/*
 * Builds the expression nodes and reads back what they carry. Constructors pass NodeStorage::make
 * the kind, the operands in a fixed order and, where needed, a payload for what is not an operand.
 * Other code finds operands by their places, so that order must hold, and an accessor has to name
 * the same payload type as its constructor. The payload structs defined here compare and hash the
 * same members, so that equal payloads hash alike.
 */
#include "mfxform/platform/expr/Nodes.hpp"

#include "mfxform/platform/expr/detail/NodeStorage.hpp"

namespace mf::core {
namespace {

struct IndexRange {
    std::uint64_t first;
    std::int64_t step;
    std::size_t count;

    friend std::strong_ordering operator<=>(IndexRange const&, IndexRange const&) = default;
    friend std::size_t hash_value(IndexRange const& range)
    {
        return qvf::hash_of(range.first, range.step, range.count);
    }
};

struct FrequencyResponse {
    ValuePath input;
    Function real;
    Function imag;

    friend std::weak_ordering operator<=>(FrequencyResponse const&, FrequencyResponse const&) = default;
    friend std::size_t hash_value(FrequencyResponse const& response)
    {
        return qvf::hash_of(response.input, response.real, response.imag);
    }
};

/// The asserts of an Assertion without their predicates, which are operands.
struct AssertShells {
    Vector<Assert> asserts;

    friend std::weak_ordering operator<=>(AssertShells const&, AssertShells const&) = default;
    friend std::size_t hash_value(AssertShells const& shells) { return qvf::hash_range(shells.asserts); }
};

/// Period and offset, as constants for their total order.
using SampleTimes = std::pair<Constant, Constant>;

// Hands the list back so that the check can stand in an initializer and throw before a node is
// made.
ExpressionList at_least_one(ExpressionList list)
{
    if (list.empty())
        throw lang::core::InvalidExpressions1();
    return list;
}

ExpressionList exactly(std::size_t count, ExpressionList list)
{
    if (list.size() != count)
        throw lang::core::InvalidExpressionsN(count, list.size());
    return list;
}

Expressions prepended(Expression const& first, ExpressionList rest)
{
    // The base becomes operand 0 and the indices follow from 1, which is where the lowering of
    // indices looks for them.
    Expressions all;
    all.reserve(1 + rest.size());
    all.push_back(first);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The optional operand goes last, so the operand count alone tells whether it is there: Integ has
// one or two operands, Delay three or four.
Expressions with_optional(Expressions list, std::optional<Expression> const& last)
{
    if (last)
        list.push_back(*last);
    return list;
}

Expression make_assertion(Expression const& expression, Vector<Assert> const& asserts)
{
    Expressions operands{expression};
    AssertShells shells;
    for (Assert const& check : asserts) {
        // Predicate i becomes operand i + 1 and shell i keeps the rest, so a pass that rewrites
        // operands reaches the predicates too.
        operands.push_back(check.pred());
        shells.asserts.push_back(check.withPred({}));
    }
    return NodeStorage::make(Kind::Assertion, operands, shells);
}

} // namespace

// Element i is first + i * step, so first 5, step -2 and count 3 stand for 5, 3, 1.
Colon::Colon(std::uint64_t first, std::int64_t step, std::size_t count)
    : NodeOfKind(Made{NodeStorage::make(kind, {}, IndexRange{first, step, count})})
{
}

std::uint64_t Colon::first() const
{
    return payload<IndexRange>().first;
}

std::int64_t Colon::step() const
{
    return payload<IndexRange>().step;
}

std::size_t Colon::count() const
{
    return payload<IndexRange>().count;
}

Eye::Eye(ArraySize const& size) : NodeOfKind(Made{NodeStorage::make(kind, {}, size)}) {}

// Only element 0 of `value` is stored, whatever the size of that constant.
UniformArray::UniformArray(ArraySize const& size, Constant const& value)
    : NodeOfKind(Made{NodeStorage::make(kind, {}, std::pair(size, value.element(0)))})
{
}

Op::Op(op::Id op, ExpressionList operands) : NodeOfKind(Made{NodeStorage::make(kind, operands, op)})
{
    check_arity(op, operands.size());
}

Accum::Accum(accum::Id reduction, Expression const& in)
    : NodeOfKind(Made{NodeStorage::make(kind, {in}, reduction)})
{
}

Extrema::Extrema(extrema::Id extreme, Expression const& in)
    : NodeOfKind(Made{NodeStorage::make(kind, {in}, extreme)})
{
}

// The condition is operand 0 and the two values are 1 and 2; the time derivative relies on this
// when it replaces just the values.
template <Kind K>
BasicConditional<K>::BasicConditional(Expression const& condition, Expression const& thenValue,
                                      Expression const& elseValue)
    : NodeOfKind<K>({NodeStorage::make(K, {condition, thenValue, elseValue})})
{
}

// The template constructors are defined in this file and not in a header, so a further kind needs
// its own instantiation here to link.
template struct BasicConditional<Kind::Conditional>;
template struct BasicConditional<Kind::ArrayConditional>;

// A BlockIndex takes exactly one index, the other kinds one or more: base A with i and j gives the
// operands A, i, j.
template <Kind K>
BasicIndex<K>::BasicIndex(Expression const& base, ExpressionList indices)
    : NodeOfKind<K>({NodeStorage::make(
          K, prepended(base, K == Kind::BlockIndex ? exactly(1, indices) : at_least_one(indices)))})
{
}

template struct BasicIndex<Kind::BlockIndex>;
template struct BasicIndex<Kind::ArrayIndex>;
template struct BasicIndex<Kind::ScalarIndex>;

Extract::Extract(Expression const& tuple, std::size_t position)
    : NodeOfKind(Made{NodeStorage::make(kind, {tuple}, position)})
{
}

// `dimension` counts from 0: two 2 by 2 parts give a 4 by 2 array for 0 and a 2 by 4 array for 1.
Concatenate::Concatenate(ExpressionList parts, std::size_t dimension)
    : NodeOfKind(Made{NodeStorage::make(kind, at_least_one(parts), dimension)})
{
}

Join::Join(ExpressionList elements) : NodeOfKind(Made{NodeStorage::make(kind, at_least_one(elements))}) {}

// The call needs one argument for each of the function's ids and throws InvalidExpressionsN
// otherwise.
FunctionCall::FunctionCall(Function const& function, ExpressionList arguments)
    : NodeOfKind(Made{NodeStorage::make(kind, exactly(function.ids().size(), arguments), function)})
{
}

template <Kind K>
BasicResize<K>::BasicResize(Expression const& in, ArraySize const& size)
    : NodeOfKind<K>({NodeStorage::make(K, {in}, size)})
{
}

template struct BasicResize<Kind::Reshape>;
template struct BasicResize<Kind::Repmat>;

Conversion::Conversion(ElementType target, Expression const& in)
    : NodeOfKind(Made{NodeStorage::make(kind, {in}, target)})
{
}

ToArray::ToArray(Expression const& in) : NodeOfKind(Made{NodeStorage::make(kind, {in})}) {}

Assertion::Assertion(Expression const& expression, Vector<Assert> const& asserts)
    : NodeOfKind(Made{make_assertion(expression, asserts)})
{
}

Vector<Assert> Assertion::asserts() const
{
    Vector<Assert> asserts;
    // The number collected so far is the index of the next predicate, so shell 0 takes
    // predicates()[0]. This undoes the split in make_assertion and picks up predicates that were
    // rewritten as operands.
    for (Assert const& shell : payload<AssertShells>().asserts)
        asserts.push_back(shell.withPred(predicates()[asserts.size()]));
    return asserts;
}

ExternalCall::ExternalCall(FunctionName const& name, ExpressionList arguments)
    : NodeOfKind(Made{NodeStorage::make(kind, arguments, name)})
{
}

Tag::Tag(Expression const& in, TagData const& data)
    : NodeOfKind(Made{NodeStorage::make(kind, {in}, data, data.id())})
{
}

Der::Der(std::size_t level, Expression const& in) : NodeOfKind(Made{NodeStorage::make(kind, {in}, level)}) {}

Integ::Integ(Expression const& integrand, std::optional<Expression> const& lowerLimit)
    : NodeOfKind(Made{NodeStorage::make(kind, with_optional({integrand}, lowerLimit))})
{
}

Delay::Delay(Expression const& expression, Expression const& tau, Expression const& history,
             std::optional<Expression> const& taumax)
    : NodeOfKind(Made{NodeStorage::make(kind, with_optional({expression, tau, history}, taumax))})
{
}

// Only tau is an operand. The path and the two functions sit in the payload, where a pass over
// operands does not meet them; used_path gives the path.
TransferFunction::TransferFunction(ValuePath id, Function const& real, Function const& imag,
                                   Expression const& tau)
    : NodeOfKind(Made{NodeStorage::make(kind, {tau}, FrequencyResponse{id, real, imag})})
{
}

ValuePath const& TransferFunction::id() const
{
    return payload<FrequencyResponse>().input;
}

Function const& TransferFunction::real() const
{
    return payload<FrequencyResponse>().real;
}

Function const& TransferFunction::imag() const
{
    return payload<FrequencyResponse>().imag;
}

Edge::Edge(Expression const& condition) : NodeOfKind(Made{NodeStorage::make(kind, {condition})}) {}

Last::Last(Expression const& expression) : NodeOfKind(Made{NodeStorage::make(kind, {expression})}) {}

InitialEvent::InitialEvent() : NodeOfKind(Made{NodeStorage::make(kind, {})}) {}

// The function is payload, so a pass over operands sees the initial value and the event predicate
// but not the function.
Update::Update(Function const& func, Expression const& initialValue, Expression const& eventPredicate)
    : NodeOfKind(Made{NodeStorage::make(kind, {initialValue, eventPredicate}, func)})
{
}

Sample::Sample(double period, double offset)
    : NodeOfKind(Made{NodeStorage::make(kind, {}, SampleTimes(Constant(period), Constant(offset)))})
{
}

double Sample::period() const
{
    return payload<SampleTimes>().first.real();
}

double Sample::offset() const
{
    return payload<SampleTimes>().second.real();
}

StartTime::StartTime() : NodeOfKind(Made{NodeStorage::make(kind, {})}) {}

Time::Time() : NodeOfKind(Made{NodeStorage::make(kind, {})}) {}

Dot::Dot(GeneralValuePath const& id, std::size_t level)
    : NodeOfKind(Made{NodeStorage::make(kind, {}, Payload(id, level))})
{
}

// The result is a value, since the kinds hold different types of path. A kind without a case of
// its own must have a path(), so pass only nodes that refer to something by path.
GeneralValuePath used_path(Expression const& use)
{
    switch (use.id()) {
    case Kind::SubsystemReference: return use.subsystemPath();
    case Kind::Dot: return use.get<Dot>().id();
    case Kind::TransferFunction: return use.get<TransferFunction>().id();
    default: return use.path();
    }
}

} // namespace mf::core
