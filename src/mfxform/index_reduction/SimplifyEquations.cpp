#include "mfxform/index_reduction/IndexReductionXform.hpp"

#include "mfxform/frame/Redirection.hpp"
#include "mfxform/index_reduction/detail/Cancellation.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"
#include "mfxform/inlining/ParametricHoisting.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/values/SortValues.hpp"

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
               id == op::Id::Mod || id == op::Id::Rem;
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

/// The normalised definition, if the node refers to an intermediate.
std::optional<Expression> definition_of(Expression const& e, ScalarView const& view)
{
    auto const* intermediate = e.is(Kind::Reference) ? view.values().findAs<Intermediate>(e.path()) : nullptr;
    return intermediate ? std::optional(view.normalize(intermediate->expression())) : std::nullopt;
}

/// Takes out of the set the variables with which the equation can jump.
void spare_jumps(Expression const& equation, VariableSet& cancelled, ScalarView const& view)
{
    Walker spare(variableUses, [&](Expression const& use, Walker& recurse) {
        if (auto const definition = definition_of(use, view))
            recurse.definition(use.path(), *definition);
        else
            cancelled.erase(PathAndOrder::of(use));
    });
    walk(equation, anyKind, [&](Expression const& e, Walker& recurse) {
        if (auto const definition = definition_of(e, view))
            recurse.definition(e.path(), *definition);
        for (std::size_t i = 0; i < e.operands().size(); ++i)
            (can_jump_with(e, i) ? spare : recurse)(e.operand(i));
    });
}

/// Puts zero for the cancelled variables of one equation. The intermediates that mention one have other
/// users, so the equation gets copies of them, each after those that it uses.
class ZeroSubstitution {
public:
    ZeroSubstitution(VariableSet const& cancelled, ScalarView const& view)
        : mCancelled(cancelled), mView(view)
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
        if (auto const definition = definition_of(e, mView))
            return mMentionsCancelled.definition(e.path(), [&] { return *definition; });
        return e.is(variableUses) ? mCancelled.contains(PathAndOrder::of(e))
                                  : mMentionsCancelled.anyOperand(e);
    }

    Expression substitute(Expression const& use)
    {
        if (!mMentionsCancelled(use))
            return use;
        std::optional<Expression> const definition = definition_of(use, mView);
        if (!definition)
            return 0.0;
        if (!mRewritten.contains(use.path()))
            mRewritten.insert(use.path(), mSubstitute(*definition));
        return use;
    }

    VariableSet const& mCancelled;
    ScalarView const& mView;
    Verdicts mMentionsCancelled{[this](Expression const& e, Verdicts&) { return mentionsCancelled(e); }};
    Rewriter mSubstitute{variableUses, [this](Expression const& e, Rewriter&) { return substitute(e); }};
    qvf::SequenceMap<ValuePath, Expression> mRewritten;
};

} // namespace

System IndexReductionXform::simplify(System const& system) const
{
    std::vector<VariableSet> cancelled = find_zero_derivatives(system, mProvider);
    ScalarView const view(system.values(), mProvider);
    auto copies = SecondaryVariableFactory::build(system, "ir_intermediate_");

    Vector<Equation> equations;
    equations.reserve(cancelled.size());
    for (std::size_t i = 0; i < cancelled.size(); ++i) {
        Expression e = view.normalize(system.equations()[i].expression());
        if (!cancelled[i].empty()) {
            spare_jumps(e, cancelled[i], view);
            e = ZeroSubstitution(cancelled[i], view)(e, copies);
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
