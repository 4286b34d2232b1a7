/*
 * Computes the value of a single node by switching on its kind and handing the work to the
 * arithmetic functions. Literals take their value from their own payload, other nodes from operand
 * values that the caller has already worked out. The domain and index checks are separate from the
 * computation, so a caller that needs them has to run them itself.
 */
#include "mfxform/platform/expr/detail/NodeValues.hpp"

#include <stdexcept>

namespace mf::core::detail {

namespace arithmetic = lang::core::arithmetic;

Constant literal_value(Expression const& literal)
{
    switch (literal.id()) {
    case Kind::Colon: {
        auto const colon = literal.get<Colon>();
        return arithmetic::colon(colon.first(), colon.step(), colon.count());
    }
    case Kind::Eye: return arithmetic::eye(literal.get<Eye>().size());
    case Kind::UniformArray: {
        auto const uniform = literal.get<UniformArray>();
        return arithmetic::repmat(uniform.value(), uniform.size());
    }
    // Any kind not listed above is read as a Constant.
    default: return literal.constant();
    }
}

Constant node_value(Expression const& e, arithmetic::Operands values)
{
    // Taken before the switch, so there must be at least one operand whatever the kind.
    Constant const& first = values.front();
    auto const rest = values.subspan(1);
    switch (e.id()) {
    case Kind::Op: return arithmetic::operate(e.get<Op>().op(), values);
    case Kind::Accum: return arithmetic::accumulate(e.get<Accum>().reduction(), first);
    case Kind::Extrema: return arithmetic::extremum(e.get<Extrema>().extreme(), first);
    case Kind::ArrayConditional: return arithmetic::select(first, values[1], values[2]);
    case Kind::BlockIndex: return arithmetic::block_index(first, values[1]);
    case Kind::ArrayIndex: return arithmetic::array_index(first, rest);
    // With operand values {x, i, j}, `first` is x and `rest` is {i, j}.
    case Kind::ScalarIndex: return arithmetic::scalar_index(first, rest);
    case Kind::Concatenate: return arithmetic::concatenate(values, e.get<Concatenate>().dimension());
    case Kind::Reshape: return first.reshaped(e.get<Reshape>().size());
    case Kind::Repmat: return arithmetic::repmat(first, e.get<Repmat>().size());
    case Kind::Conversion: return arithmetic::convert(first, e.get<Conversion>().target());
    case Kind::ToArray: return first.reshaped(first.size());
    // Literals end up here too; their values come from `literal_value`.
    default: throw std::logic_error("invalid visit");
    }
}

std::optional<qvf::Message> failed_check(Expression const& e, arithmetic::Operands values)
{
    if (e.is(Kind::Op))
        return arithmetic::domain_error(e.get<Op>().op(), values);
    if (e.is(only(Kind::BlockIndex, Kind::ArrayIndex, Kind::ScalarIndex)))
        return arithmetic::index_error(values.front().size(), values.subspan(1));
    // Kinds without a check of their own pass, whatever their operands hold.
    return std::nullopt;
}

} // namespace mf::core::detail
