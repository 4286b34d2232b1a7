// During an impulse the continuous quantities are infinite, so a comparison is decided by its linear
// parts alone: finite offsets drop out, and equality never holds.

#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/host/Host.hpp"
#include "mfxform/platform/math/Tolerances.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::events {
namespace {

/// Nothing where an expression has no impulsive form.
using Form = std::optional<Expression>;

/// One side of a comparison of reals.
struct Side {
    // What remains of the side once its offset is dropped; a side without any variable part gets a
    // constant made from its type.
    Expression linearPart;
    /// That the offset is finite, unless it is known to be.
    std::optional<Expression> guard;
};

Expression finiteness_test(Expression const& offset, Type const& type)
{
    // The second comparison catches NaN, the only value that differs from itself.
    Expression const finite = !(eq(abs(offset), qvf_get_inf()) || ne(offset, offset));
    // An array passes only if every element does, and the index turns the result into a scalar:
    // {1, inf} tests as {true, false} and gives false.
    return type.isArray() ? scalar_index_of(Accum(accum::Id::All, finite), 0) : finite;
}

/// An ordering is strict as seen from outside all negations.
op::Id impulsive_operator(op::Id comparison, bool negated)
{
    using enum op::Id;
    // Equal linear parts thus give false at the outside. With a and b equal, a <= b becomes a < b,
    // which is false, while the comparison in !(a < b) becomes a <= b, which is true and is
    // negated to false.
    if (comparison == Less || comparison == LessEqual)
        return negated ? LessEqual : Less;
    if (comparison == Greater || comparison == GreaterEqual)
        return negated ? GreaterEqual : Greater;
    return comparison;
}

class ImpulsiveForms {
public:
    ImpulsiveForms(ValueMap const& values, ExpressionType const& types)
        : mValues(values),
          mTypes(types),
          mVariabilities(system_variabilities(values)),
          mPieces(SecondaryVariableFactory::build(values, "impulsive_eat")),
          mIntermediates(SecondaryVariableFactory::build(values, "impulsive_int")),
          mExtract(system_extractor(
              values, types, [this](Expression const& e) { return is_coefficient(e); },
              [this](Expression const& e) { return is_variable(e); }, mPieces))
    {
    }

    /// `negated` tells whether an odd number of negations stands above.
    Form of(Expression const& e, bool negated)
    {
        // The forms are remembered separately for each polarity, since the same comparison is
        // rewritten differently under a negation.
        return mNodes[negated].ifShared(e, [&] { return rewrite(e, negated); });
    }

    void incorporate(ValueMap& values) const
    {
        mPieces.incorporate(values);
        mIntermediates.incorporate(values);
    }

private:
    bool is_coefficient(Expression const& e) const { return mVariabilities(e) <= Variability::Discrete; }

    // A reference to any other kind of value that is not a coefficient is no variable for the
    // extraction.
    bool is_variable(Expression const& e) const
    {
        return e.is(Kind::Time) || (e.is(Kind::Reference) && mValues.at(e.path()).is<Continuous, Input>());
    }

    Form ifCoefficient(Expression const& e) const { return is_coefficient(e) ? Form(e) : std::nullopt; }

    Form rewrite(Expression const& e, bool negated)
    {
        switch (e.id()) {
        case Kind::Op:
            // Passing a Not flips the polarity and other operators keep it, so two nested
            // negations cancel out.
            return op::is_comparison(e.get<Op>().op()) ? relation(e.get<Op>(), negated)
                                                       : overOperands(e, negated != e.is(op::Id::Not));
        case Kind::Conversion:
            // A conversion of a logical value is dropped and its operand rewritten. A conversion
            // of a number has a form only if it does not vary continuously.
            return ground_type(mTypes(e.operand(0))) == ElementType::Logical ? of(e.operand(0), negated)
                                                                             : ifCoefficient(e);
        case Kind::Edge: return edge(e.get<Edge>(), negated);
        case Kind::InitialEvent:
        case Kind::Sample: return logical_constant(false);
        case Kind::Reference:
            return mValues.at(e.path()).is<Intermediate>() ? intermediate(e.path(), negated)
                                                           : ifCoefficient(e);
        default: return overOperands(e, negated);
        }
    }

    Form overOperands(Expression const& e, bool negated)
    {
        // One operand without a form leaves the whole expression without one. The operand put in
        // its place only lets the rebuilding finish, and that result is thrown away.
        bool complete = true;
        Expression const rebuilt = map_operands(e, [&](Expression const& operand) {
            Form const form = of(operand, negated);
            complete &= form.has_value();
            return form.value_or(operand);
        });
        return complete ? Form(rebuilt) : std::nullopt;
    }

    Form edge(Edge const& e, bool negated)
    {
        Form const condition = of(e.expression(), negated);
        if (!condition)
            return std::nullopt;
        // Where the impulse changes the condition, both versions are kept, because the value
        // before the impulse has to come from the original one. PredicateLowering::edge takes the
        // pair apart again.
        return *condition == e.expression() ? e : Edge(Join({*condition, e.expression()}));
    }

    Form intermediate(ValuePath const& path, bool negated)
    {
        // A missing form is remembered as well, so a definition without one is not analysed again
        // for the same polarity.
        return mDefinitions({path, negated}, [&]() -> Form {
            Form const definition = of(*mValues.at(path).definition(), negated);
            if (!definition)
                return std::nullopt;
            // The two polarities share one intermediate where they agree.
            auto const [made, isNew] = mMade.try_emplace({path, *definition});
            if (isNew)
                made.value() = mIntermediates(Intermediate(*definition));
            return made->second;
        });
    }

    Form relation(Op const& e, bool negated)
    {
        Expression const& left = e.operand(0);
        Expression const& right = e.operand(1);
        op::Id const comparison = impulsive_operator(e.op(), negated);
        if (ground_type(mTypes(left)) != ElementType::Real)
            return ifCoefficient(Op(comparison, {left, right}));

        // False as seen from outside all negations. Under one negation the constant is true, so
        // that the Not above it yields false.
        auto const never = [&] { return make_constant(mTypes(e), negated); };
        if (comparison == op::Id::Equal || comparison == op::Id::NotEqual)
            return never();
        std::optional<Side> const a = side(left);
        std::optional<Side> const b = side(right);
        if (!a || !b)
            return std::nullopt;

        // With constant offsets, 2*x + 1 > y + 5 becomes 2*x > y.
        Expression const linear = Op(comparison, {a->linearPart, b->linearPart});
        if (!a->guard && !b->guard)
            return linear;
        Expression const always = logical_constant(true);
        // With a discrete d, x + d > y becomes Conditional(finite(d), x > y, false): an infinite
        // or NaN offset could outweigh the linear parts, so the comparison is then taken not to
        // hold.
        return Conditional(a->guard.value_or(always) && b->guard.value_or(always), linear, never());
    }

    std::optional<Side> side(Expression const& e)
    {
        auto const [offset, affine, remainder] = mExtract(e);
        // What is left over is neither offset nor linear, so the side cannot be judged by its
        // linear part.
        if (remainder)
            return std::nullopt;
        Type const type = mTypes(e);
        Expression const linearPart = affine ? *affine : make_constant(type);
        // The value of such an offset is unknown here, so the test becomes part of the condition.
        // A constant is judged at once: a finite one needs no guard, and any other leaves the side
        // without a form.
        if (offset && !pop_tags(*offset).is(Kind::Constant))
            return Side{linearPart, finiteness_test(*offset, type)};
        return !offset || pop_tags(*offset).constant().isFinite() ? std::optional(Side{linearPart, {}})
                                                                  : std::nullopt;
    }

    ValueMap const& mValues;
    ExpressionType mTypes;
    ExpressionVariability mVariabilities;
    SecondaryVariableFactory mPieces;
    SecondaryVariableFactory mIntermediates;
    ExtractAffineTerm mExtract;
    // Indexed by the polarity, with the forms under a negation in the second entry.
    NodeMemo<Form> mNodes[2];
    DefinitionMemo<Form, std::pair<ValuePath, bool>> mDefinitions;
    HashMap<std::pair<ValuePath, Expression>, Expression> mMade;
};

void warn_of_nonlinear_predicates(OriginSet const& places, Notes const& notes)
{
    auto const report = make_diagnostic(xform_message("NonlinearEventPredicate"), notes,
                                        Causes(places.begin(), places.end()));
    qvf::ustring const text = qvf::utf8_string_to_ustring('\n' + get_exception_string(report));
    qvf::Warning::get().issueWarning(xform_message("NonlinearEventPredicateWarning", {text}));
}

} // namespace

Vector<Event> analyze_event_predicates(Vector<Event> const& events, ValueMap& values,
                                       ExpressionType const& types, Notes const& notes)
{
    // One object serves all the events, so predicates that read the same intermediate also share
    // its impulsive version.
    ImpulsiveForms forms(values, types);
    OriginSet nonlinear;
    Vector<Event> rewritten = map_predicates(events, [&](Expression const& predicate) {
        Form const form = forms.of(predicate, /*negated=*/false);
        if (!form)
            nonlinear.merge(origin_set(top_origin(predicate)));
        // A predicate without an impulsive form cannot fire during an impulse. Its place is
        // collected so that one warning can name them all.
        return form.value_or(logical_constant(false));
    });
    // The rewritten predicates can refer to intermediates and pieces made above, which enter the
    // map only here, after the last lookup.
    forms.incorporate(values);

    if (mc_get_inner_loop_warning() && !nonlinear.empty())
        warn_of_nonlinear_predicates(nonlinear, notes);
    return rewritten;
}

} // namespace mf::core::events
