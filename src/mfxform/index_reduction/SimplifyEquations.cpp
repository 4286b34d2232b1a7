#include "mfxform/index_reduction/IndexReductionXform.hpp"

#include "mfxform/frame/Redirection.hpp"
#include "mfxform/index_reduction/detail/Cancellation.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"
#include "mfxform/inlining/ParametricHoisting.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/SortValues.hpp"

#include <cmath>

namespace mf::core {

using namespace index_reduction;

namespace {

/// Whether the node can jump with this operand, so that a derivative of zero does not mean that the
/// operand has no effect. Of a function we cannot tell.
bool can_jump_with(Expression const& e, std::size_t operand)
{
    switch (e.id()) {
    case Kind::Op: {
        op::Id const id = e.get<Op>().op();
        return is_comparison(id) || is_connective(id) || is_rounding(id) || id == op::Id::Sign ||
               id == op::Id::Mod || id == op::Id::Rem || id == op::Id::Atan2;
    }
    case Kind::Accum:
        return e.get<Accum>().reduction() == accum::Id::All || e.get<Accum>().reduction() == accum::Id::Any;
    case Kind::Conversion: return e.get<Conversion>().target() != ElementType::Real;
    case Kind::Conditional:
    case Kind::ArrayConditional: return operand == 0;
    case Kind::BlockIndex:
    case Kind::ArrayIndex:
    case Kind::ScalarIndex:
    case Kind::Assertion: return operand > 0;
    default:
        return e.is(only(Kind::Extrema, Kind::FunctionCall, Kind::ExternalCall, Kind::Edge, Kind::Last,
                         Kind::Update));
    }
}

bool is_natural_literal(Expression const& e)
{
    Constant const* literal = tagged_constant(e);
    return literal && literal->is<double>() && literal->real() >= 0 &&
           literal->real() == std::floor(literal->real());
}

/// Whether the node is undefined for some values of this operand. Two logarithms of x may cancel, but
/// two of zero do not.
bool can_fail_with(Expression const& e, std::size_t operand)
{
    using enum op::Id;
    if (!e.is(Kind::Op))
        return false;
    switch (e.get<Op>().op()) {
    case Divide: return operand == 1;
    case Power: return !is_natural_literal(e.operand(1));
    case Sqrt:
    case Log:
    case Log10:
    case Asin:
    case Acos: return true;
    default: return false;
    }
}

/// Gives the normalised definition for a reference to an intermediate, and nothing for other nodes.
using Definitions = std::function<std::optional<Expression>(Expression const&)>;

/// Only of the intermediates that hold a variable which cancels somewhere. Each equation follows
/// definitions for itself, and must not pay for all those that it shares with the others.
Definitions affected_definitions(std::vector<VariableSet> const& cancelled, ScalarView const& view)
{
    VariableSet anywhere;
    for (VariableSet const& ofEquation : cancelled)
        anywhere.insert(ofEquation.begin(), ofEquation.end());
    auto const cancels = [anywhere = std::move(anywhere)](Expression const& e) {
        return e.is(variableUses) && anywhere.contains(PathAndOrder::of(e));
    };

    return [&view, isAffected = holding(cancels, view.values())](Expression const& e) {
        auto const* named = e.is(Kind::Reference) ? view.values().findAs<Intermediate>(e.path()) : nullptr;
        return named && isAffected(e) ? std::optional(view.normalize(named->expression())) : std::nullopt;
    };
}

/// Takes out of the set the variables with which the equation can jump or fail.
void spare_irreplaceable(Expression const& equation, VariableSet& cancelled, Definitions const& definitionOf)
{
    Walker spare(variableUses, [&](Expression const& use, Walker& recurse) {
        if (auto const definition = definitionOf(use))
            recurse.definition(use.path(), *definition);
        else
            cancelled.erase(PathAndOrder::of(use));
    });
    walk(equation, anyKind, [&](Expression const& e, Walker& recurse) {
        if (auto const definition = definitionOf(e))
            recurse.definition(e.path(), *definition);
        for (std::size_t i = 0; i < e.operands().size(); ++i)
            (can_jump_with(e, i) || can_fail_with(e, i) ? spare : recurse)(e.operand(i));
    });
}

/// Puts zero for the cancelled variables of one equation. The intermediates that mention one have other
/// users, so the equation gets copies of them, each after those that it uses.
class ZeroSubstitution {
public:
    ZeroSubstitution(VariableSet const& cancelled, Definitions const& definitionOf, ScalarView const& view)
        : mCancelled(cancelled), mDefinitionOf(definitionOf), mView(view)
    {
    }

    Expression operator()(Expression const& equation, SecondaryVariableFactory& copies)
    {
        Expression const result = mView.normalize(mSubstitute(equation));

        Redirection useCopies;
        for (auto const& [path, definition] : mRewritten)
            useCopies.add(path, copies(Intermediate(useCopies(mView.normalize(definition)))));
        return useCopies(result);
    }

private:
    bool mentionsCancelled(Expression const& e)
    {
        if (auto const definition = mDefinitionOf(e))
            return mMentionsCancelled.definition(e.path(), [&] { return *definition; });
        return e.is(variableUses) ? mCancelled.contains(PathAndOrder::of(e))
                                  : mMentionsCancelled.anyOperand(e);
    }

    Expression substitute(Expression const& use)
    {
        if (!mMentionsCancelled(use))
            return use;
        std::optional<Expression> const definition = mDefinitionOf(use);
        if (!definition)
            return 0.0;
        if (!mRewritten.contains(use.path()))
            mRewritten.insert(use.path(), mSubstitute(*definition));
        return use;
    }

    VariableSet const& mCancelled;
    Definitions const& mDefinitionOf;
    ScalarView const& mView;
    Verdicts mMentionsCancelled{[this](Expression const& e, Verdicts&) { return mentionsCancelled(e); }};
    Rewriter mSubstitute{variableUses, [this](Expression const& e, Rewriter&) { return substitute(e); }};
    qvf::SequenceMap<ValuePath, Expression> mRewritten;
};

} // namespace

System IndexReductionXform::simplify(System const& system) const
{
    return simplify(system, nullptr);
}

System IndexReductionXform::simplify(System const& system,
                                     std::shared_ptr<SimplifiedDefinitions> const& definitions) const
{
    std::vector<VariableSet> cancelled = find_zero_derivatives(system, mProvider, definitions);
    ScalarView const view(system.values(), mProvider, {}, definitions);
    Definitions const definitionOf = affected_definitions(cancelled, view);
    auto copies = SecondaryVariableFactory::build(system, "ir_intermediate_");

    Vector<Equation> equations;
    equations.reserve(cancelled.size());
    for (std::size_t i = 0; i < cancelled.size(); ++i) {
        read_ahead(system, system.equations()[i]);
        Expression e = view.normalize(system.equations()[i].expression());
        if (!cancelled[i].empty()) {
            spare_irreplaceable(e, cancelled[i], definitionOf);
            e = ZeroSubstitution(cancelled[i], definitionOf, view)(e, copies);
        }
        equations.push_back(system.equations()[i].withExpression(e));
    }

    System const simplified = system.withEquations(equations);
    if (copies.values().empty())
        return simplified;
    // A copy may have lost all its variables.
    return ParametricHoisting{mProvider}(
        simplified.withValues(SortValues{}(copies.incorporateCopy(system.values()))));
}

} // namespace mf::core
