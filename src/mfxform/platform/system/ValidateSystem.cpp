/*
 * Checks a system by typing every expression that it holds, and lets the typer's exceptions report
 * what is wrong. run() goes through values, observables, instance arguments, equations, events,
 * assertions and zero crossings, and passes each expression to check(). That calls requireType()
 * and adds an origin to whatever message exception comes out, so the first fault ends the
 * validation. When the typer does not know the subsystems' types, a mismatch may be forgiven, and
 * a walk of its own then looks for undefined names.
 */
#include "mfxform/platform/system/ValidateSystem.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/Diagnostics.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

class Validator {
public:
    Validator(System const& system, ExpressionType const& types) : mSystem(system), mTypes(types) {}

    void run() const
    {
        for (auto const& [path, value] : mSystem.values()) {
            // Fields made only of literals refer to nothing, so they can be neither undefined nor
            // cyclic. The test reads a summary kept in the Value and spares the visit to its
            // content.
            if (!value.contains(anyKind.without(Kind::Constant)))
                continue;
            OptionalOrigin const origin = value.origin();
            for_each_expression(value, [&](Expression const& e) { check(e, origin); });
        }
        for (auto const& entry : mSystem.observables()) {
            read_ahead(mSystem.observables(), entry, anyKind, &mSystem.values());
            Observable const& observable = entry.second;
            check(observable.expression(), observable.origin());
            check(observable.initial_value(), observable.origin());
        }
        for (auto const& [id, instance] : mSystem.subsystemInstances())
            for (InstanceArgument const& argument : instance.initList())
                check(argument.value(), instance.origin());
        checkEach(mSystem.equations());
        checkEach(mSystem.constraint_equations());
        checkEach(mSystem.initial_equations());
        for (Event const& outermost : mSystem.events())
            for (Event const& event : outermost)
                checkEvent(event);
        for (Assert const& assertion : mSystem.asserts())
            check(assertion.pred());
        checkEach(mSystem.zcs());
    }

private:
    template <class Record>
    void checkEach(Vector<Record> const& records) const
    {
        for (Record const& record : records) {
            read_ahead(records, record, anyKind, &mSystem.values());
            check(record.expression());
        }
    }

    // An event equation is a difference of its two sides. They are typed one by one, because
    // typing the Minus would reject sides of different shape, which is not judged here: 1-by-2
    // against 1-by-3 passes. The tags are taken off only to find the Minus; the origin still comes
    // from the tagged expression.
    void checkEvent(Event const& event) const
    {
        check(event.predicate());
        for (Equation const& equation : event.equations()) {
            Expression const& bare = pop_tags(equation.expression());
            if (!bare.is(op::Id::Minus))
                check(equation.expression());
            else
                for (Expression const& side : bare.operands())
                    check(side, top_origin(equation.expression()));
        }
    }

    void check(Expression const& e, OptionalOrigin const& owner = {}) const
    {
        try {
            requireType(e);
        } catch (qvf::MessageException& error) {
            // The owner's origin wins, and the expression's own is used only if there is none. The
            // bare throw passes on the same annotated object, so callers can still catch it by its
            // specific type.
            annotate_exception(mapper_from(mSystem.notes()), owner ? owner : reportable_origin(e), error);
            throw;
        }
    }

    /// Typing follows every reference and every definition, so it finds all three kinds of fault.
    void requireType(Expression const& e) const
    {
        try {
            mTypes(e);
        } catch (TypeMismatch const&) {
            // A mismatch is dropped only if the types of subsystems are unknown and the expression
            // depends on one. The walk in usesSubsystem() runs last, as it costs the most, and may
            // throw UndefinedValue in place of the mismatch.
            if (mTypes.knowsSubsystemTypes() || !usesSubsystem(e))
                throw;
        }
    }

    /// It also checks the references that typing did not get to.
    bool usesSubsystem(Expression const& root) const
    {
        bool uses = false;
        // The return below leaves only the visitor: the walk goes on after the first subsystem
        // path, so that an undefined name further along is still found.
        walk(root, valueUses, [&](Expression const& e, Walker& recurse) {
            recurse.operands(e);
            GeneralValuePath const path = used_path(e);
            if (!path.isLocal()) {
                uses = true;
                return;
            }
            Value const* value = mSystem.values().find(path.local());
            if (!value)
                throw UndefinedValue(path);
            if (Expression const* source = typeSource(*value))
                recurse.definition(path.local(), *source);
        });
        return uses;
    }

    // The expression that typing turns to first for a value. It is null for a ConstantValue, a
    // Parameter, an Input and a SampleHit, where the walk ends.
    static Expression const* typeSource(Value const& value)
    {
        if (Variable const* variable = value.asVariable())
            return &variable->initial_value();
        return value.is<Delayed>() ? &value.get<Delayed>().expr() : value.definition();
    }

    System const& mSystem;
    ExpressionType const& mTypes;
};

} // namespace

void validate_system(System const& system, ExpressionType const& types)
{
    Validator(system, types).run();
}

} // namespace mf::core
