/*
 * Turns the domain of each operator found by the guarded walk into an assert. A domain is first
 * written as alternative conditions on the operands; conditions made of literals are then
 * evaluated, and what stays open becomes the predicate. Last, the predicate is combined with the
 * node's guard and placed under its origin.
 */
#include "mfxform/platform/expr/ImplicitAsserts.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/detail/Guards.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"

namespace mf::core {
namespace {

using lang::core::arithmetic::Domain;

/// The conditions of which one must hold.
Expressions alternatives(Domain domain, Expression const& x, Expression const& y)
{
    switch (domain) {
    case Domain::NonzeroDivisor: return {ne(y, 0)};
    // (-8)^2 meets the second condition, since floor(2) is 2; (-8)^0.5 meets neither.
    case Domain::RealPower: return {ge(x, 0), eq(y, floor(y))};
    // 0^0 passes by its exponent, while 0^(-1) meets neither condition.
    case Domain::FinitePower: return {ne(x, 0), ge(y, 0)};
    case Domain::NonnegativeRoot: return {ge(x, 0)};
    case Domain::PositiveLogarithm: return {gt(x, 0)};
    case Domain::UnitInterval: break;
    }
    return {le(abs(x), 1)};
}

/// Assertions and inline calls are left to the simulation, since evaluating them could raise.
constexpr KindSet notLiteral =
    valueUses | only(Kind::Time, Kind::StartTime, Kind::Assertion, Kind::FunctionCall);

} // namespace

/// The disjunction of the alternatives that literals do not refute; nothing if they prove one.
std::optional<Expression> ImplicitAsserts::unlessMet(Expressions const& alternatives) const
{
    Expressions open;
    for (Expression const& condition : alternatives) {
        auto const verdict = condition.contains(notLiteral) ? std::nullopt : mLiterals.ifKnown(condition);
        if (verdict && verdict->allEqual(true))
            return std::nullopt;
        // An array verdict with both true and false elements, as for the divisor [1, 0], neither
        // proves nor refutes the condition, so it stays open.
        if (!verdict || !verdict->allEqual(false))
            open.push_back(condition);
    }
    if (open.size() > 1)
        return Op(op::Id::Or, open);
    // If literals refute every alternative, as in 1/0, the first one is still returned, so that a
    // failing check remains. An empty result would mean that the domain is met.
    return open.empty() ? alternatives.front() : open.front();
}

Vector<Assert> ImplicitAsserts::operator()(Expression const& e) const
{
    GuardRules const rules{
        .wanted = Kind::Op, .skipped = TagKind::NoImplicitAsserts, .shortCircuit = true, .types = &mTypes};
    Vector<Assert> asserts;
    for (auto const& [node, guard, origin, isExempt] : guarded_nodes(e, rules)) {
        op::Id const id = node.get<Op>().op();
        for (Domain const domain : lang::core::arithmetic::domains(id)) {
            // For an operator with one operand, front and back are the same expression.
            auto const predicate =
                unlessMet(alternatives(domain, node.operands().front(), node.operands().back()));
            if (!predicate)
                continue;
            qvf::Message const message = domain_message(id, domain);
            asserts.emplace_back(with_origin(guarded(*predicate, guard), origin), mType, message.id(),
                                 message.formattedMessage());
        }
    }
    return asserts;
}

} // namespace mf::core
