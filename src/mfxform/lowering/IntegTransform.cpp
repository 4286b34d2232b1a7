/*
 * Lowers integrals to equations in new variables. `systemXform` maps the expressions that hold an
 * integral through an `IntegVisitor`, which returns what replaces the integral, makes the
 * variables in the shared factory and collects their equations. The assertions in the rewritten
 * expressions are lifted into `asserts`. Variables, equations and asserts are complete only after
 * the mapping, and are joined to the mapped system at the end.
 */
#include "mfxform/lowering/IntegTransform.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/ExemptValues.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/NewVariables.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/ScalarizedAsserts.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

namespace mf::core {
namespace {

// The predicate carries the origin of the length, not that of the integral.
Expression with_window_assert(Expression const& e, Expression const& length)
{
    static Assert const notInTheFuture({}, xform_message("IntegrationLimitInTheFuture"));
    return Assertion(e, {notInTheFuture.withPred(with_origin(ge(length, 0), top_origin(length)))});
}

/// Replaces integrals, and keeps the equations of the variables that it makes for them.
class IntegVisitor {
public:
    IntegVisitor(SecondaryVariableFactory& factory, ExpressionType const& types, Notes const& notes,
                 IntegTransform::TransformMode mode)
        : mFactory(factory), mTypes(types), mNotes(notes), mMode(mode)
    {
    }

    Expression operator()(Expression const& e) { return mRewriter(e); }

    Vector<Equation> const& newEquations() const { return mNewEquations; }

private:
    Expression lower(Integ const& integral)
    {
        Expression const zero = make_constant(mTypes(integral));
        // Inner integrals come first: for integ(integ(u)) the inner state and its equation are
        // made before the outer ones, and the outer equation holds what replaced the inner
        // integral.
        Expression const integrand = mRewriter(integral.integrand());
        std::optional<Expression> const window = integral.lowerLimit();
        if (window && mMode == IntegTransform::TransformMode::KeepWindow)
            return keepWindow(integrand, mRewriter(*window), zero);

        Expression const state = newVariable(Priority::High, zero);
        Expression const start = window ? atStartOfWindow(state, mRewriter(*window)) : zero;
        mNewEquations.emplace_back(dot(state) - integrand);
        return state - start;
    }

    // With an integrand of 1, a start at 0 and a length of 2, the state equals t. At t = 5 the
    // caller gets 5 - 3 = 2; at t = 1 the history is the state itself, which gives 1 - 1 = 0.
    Expression atStartOfWindow(Expression const& state, Expression const& length) const
    {
        return with_window_assert(with_origin(Delay(state, length, state, length), mRewriter.origin()),
                                  length);
    }

    Expression keepWindow(Expression const& integrand, Expression const& length, Expression const& zero)
    {
        Flags const flags{MFFlagStrings::integFlag()};
        Expression const copy = newVariable(Priority::None, zero, flags);
        Expression const integral = newVariable(Priority::None, zero, flags);
        mNewEquations.emplace_back(copy - integrand, flags);
        // The Integ made here is not lowered in its turn, since the new equations later pass only
        // through the lowering of assertions.
        mNewEquations.emplace_back(integral - with_window_assert(Integ(copy, length), length));
        return integral;
    }

    ValuePath newVariable(Priority::Type priority, Expression const& initialValue, Flags const& flags = {})
    {
        TransformInfo const info =
            make_transforminfo(TransformType::IntegTransform, mRewriter.origin(), mNotes);
        return mFactory(Continuous(priority, initialValue, defaultAbstol, flags, {}, {}, info));
    }

    SecondaryVariableFactory& mFactory;
    ExpressionType const& mTypes;
    Notes const& mNotes;
    IntegTransform::TransformMode mMode;
    Vector<Equation> mNewEquations;
    Rewriter mRewriter{Kind::Integ, [this](Expression const& e, Rewriter&) { return lower(e.get<Integ>()); },
                       Visit::EveryOccurrence};
};

} // namespace

SystemBundle IntegTransform::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"IntegTransform", {"CheckBasic"}}, mProvider,
                            std::bind_front(&IntegTransform::systemXform, this));
}

System IntegTransform::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System IntegTransform::systemXform(System const& system, ExpressionType const& types) const
{
    // Without an integral there is nothing to lower, and without a NoImplicitAsserts tag the search
    // for exempt values meets no reference: the passes below would return the system as it is.
    if (!contains_any(system, only(Kind::Integ, TagKind::NoImplicitAsserts)))
        return system;
    auto factory = SecondaryVariableFactory::build(system, "integ_induced_");
    // The visitor can do with `types`, as it asks for the type of an integral before rewriting it.
    // The lifted assertions can hold new variables, so their types must cover the factory too.
    ExpressionType const extendedTypes = system_types(ValueLookup(system).with(factory), types);
    IntegVisitor lowerIntegrals(factory, types, system.notes(), mMode);
    Vector<Assert> asserts;
    LowerAssertion const lowerAssertions(asserts, extendedTypes);

    constexpr Parts parts = all_but(Parts::InstanceArguments);
    System const mapped = mapSystem(
        with_exempt_operands(system, Kind::Integ, parts),
        {Kind::Integ, [&](Expression const& e) { return lowerAssertions(lowerIntegrals(e)); }}, parts);
    // Each lowered integral makes at least one variable, so an empty factory means that none was
    // lowered, for instance because they all stand in instance arguments.
    if (factory.values().empty())
        return system;

    Vector<Equation> equations = mapped.equations();
    // Must come after the mapping, which fills `newEquations`, and before the asserts are added to
    // the system, since it can still append to `asserts`.
    equations.append(lowerAssertionsInEquations(lowerAssertions, lowerIntegrals.newEquations()));
    // The new variables can stand first, because their initial value is a constant and reads no
    // other value.
    ValueMap values = factory.values();
    values.append(mapped.values());
    return add_scalarized_assert(mapped.withValues(std::move(values)).withEquations(std::move(equations)),
                                 asserts, extendedTypes);
}

} // namespace mf::core
