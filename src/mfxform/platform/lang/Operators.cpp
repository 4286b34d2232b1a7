/*
 * Holds the facts about operators, reductions and keywords that other code looks up by id: how
 * many operands an operator takes and how each id is spelled. `check_arity` builds on `arity`, and
 * the exception it throws takes the operator's text from `op::name`. The name tables are indexed
 * by the enum value, so their order has to follow the enums.
 */
#include "mfxform/platform/lang/Operators.hpp"

#include <iterator>
#include <stdexcept>

namespace lang::core {

op::Arity op::arity(Id id)
{
    switch (id) {
    case Id::Plus:
    case Id::Times:
    case Id::And:
    case Id::Or:
    case Id::Max:
    case Id::Min: return Arity::OneOrMore;
    case Id::Minus:
    case Id::Divide:
    case Id::Mod:
    case Id::Power:
    case Id::Rem:
    case Id::Atan2:
    case Id::MatrixProduct: return Arity::Binary;
    // An operator not listed above counts as unary unless it is a comparison, so a new binary or
    // variadic one needs its own case.
    default: return is_comparison(id) ? Arity::Binary : Arity::Unary;
    }
}

void op::check_arity(Id id, std::size_t operandCount)
{
    Arity const expected = arity(id);
    // The conditional picks the test: no operands fail for OneOrMore, while a binary operator
    // fails with 1 or 3.
    if (expected == Arity::OneOrMore ? operandCount == 0 : operandCount != (expected == Arity::Unary ? 1 : 2))
        throw InvalidOpArity(id, operandCount);
}

std::string_view op::name(Id id)
{
    static constexpr std::string_view names[] = {
        "+",     "-",     "!",   "+",    "-",    "*",    "/",    "mod",   "^",    "<",     "<=",
        ">",     ">=",    "==",  "!=",   "&&",   "||",   "sqrt", "exp",   "log",  "log10", "erf",
        "sin",   "cos",   "tan", "asin", "acos", "atan", "sinh", "cosh",  "tanh", "floor", "ceil",
        "trunc", "round", "rem", "sign", "abs",  "max",  "min",  "atan2", "@"};
    // This catches a missing or extra entry but not a swapped pair. The signs "+" and "-" stand
    // twice, first for the unary and then for the binary operator, so a name does not identify an
    // id.
    static_assert(std::size(names) == count);
    return names[static_cast<std::size_t>(id)];
}

std::string_view accum::name(Id id)
{
    static constexpr std::string_view names[] = {"sum", "product", "all", "any", "maximum", "minimum"};
    return names[static_cast<std::size_t>(id)];
}

qvf::ZtId keyword::name(Id id)
{
    // The keyword ids have gaps, such as from 30 to 35, so a switch serves here and not a table. A
    // value outside the enumerators reaches the throw.
    switch (id) {
    case Id::Der: return qvf::ZtId("der");
    case Id::Dot: return qvf::ZtId("dot");
    case Id::Time: return qvf::ZtId("time");
    case Id::Delay: return qvf::ZtId("delay");
    case Id::Integ: return qvf::ZtId("integ");
    case Id::Function: return qvf::ZtId("function");
    case Id::TransferFunction: return qvf::ZtId("transfer_function");
    case Id::EventPredicate: return qvf::ZtId("event_predicate");
    case Id::Edge: return qvf::ZtId("edge");
    case Id::Last: return qvf::ZtId("last");
    case Id::InitialEvent: return qvf::ZtId("initial_event");
    case Id::Sample: return qvf::ZtId("sample");
    }
    throw std::logic_error("invalid visit");
}

InvalidOpArity::InvalidOpArity(op::Id id, std::size_t found)
    : Cloneable("InvalidOpArity", "the operator " + std::string(op::name(id)) + " cannot take " +
                                      std::to_string(found) + " operands")
{
}

InvalidExpressionsN::InvalidExpressionsN(std::size_t expected, std::size_t found)
    : Cloneable("InvalidExpressionsN",
                "expected " + std::to_string(expected) + " operands, found " + std::to_string(found))
{
}

} // namespace lang::core
