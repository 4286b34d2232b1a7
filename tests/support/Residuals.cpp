/*
 * Checks that a transformed system is well formed and still has the values of the original. Both
 * systems are evaluated at points made from the same seed, and a tree of overloads walks their
 * parts in parallel down to single expressions. The first difference throws with a text that says
 * where it is, and the outermost layer turns the exception into a test result. Bundles take the
 * same path, but also descend into each instance.
 */
#include "support/Residuals.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/platform/system/ValidateSystem.hpp"
#include "support/Text.hpp"

#include <stdexcept>

namespace support {
namespace {

// The complaint is built even when the condition holds, so its text must not use anything that the
// condition is there to establish, such as a pointer that may be null.
void require(bool holds, std::string const& complaint)
{
    if (!holds)
        throw std::runtime_error(complaint);
}

// Arguments that are left out raise no complaint; only those given must name a parameter of the
// class.
void validate_instances(System const& system, SystemBundle const& bundle)
{
    for (auto const& [id, instance] : system.subsystemInstances()) {
        System const* body = bundle.subsystems().find(instance.subsystemName());
        // This must come before the loop, which dereferences `body`.
        require(body, "the class " + instance.subsystemName().str() + " is missing");
        for (InstanceArgument const& argument : instance.initList()) {
            Value const* value = body->values().find(argument.name());
            require(value && value->is<Parameter>(),
                    "the argument " + text(Expression(argument.name())) + " names no parameter");
        }
    }
}

/// Compares two systems at one point each, and throws at the first difference.
class Comparison {
public:
    Comparison(Point before, Point after, ResidualOptions const& options, std::string where)
        : mBefore(std::move(before)), mAfter(std::move(after)), mOptions(options), mWhere(std::move(where))
    {
    }

    // `withInstances` is false for a plain system, which has no classes to descend into; then only
    // the presence of each instance is checked. Instances that exist only in the later system pass
    // unnoticed.
    void run(bool withInstances) const
    {
        System const& a = mBefore.system();
        System const& b = mAfter.system();
        auto const part = [&](Parts which, std::string const& name, auto const& before, auto const& after) {
            if (includes(mOptions.parts, which))
                compare(mWhere + name, before, after);
        };
        part(Parts::Equations, "equations", a.equations(), b.equations());
        part(Parts::ConstraintEquations, "constraint equations", a.constraint_equations(),
             b.constraint_equations());
        part(Parts::InitialEquations, "initial equations", a.initial_equations(), b.initial_equations());
        part(Parts::Observables, "observable ", a.observables(), b.observables());
        part(Parts::Events, "events", a.events(), b.events());
        part(Parts::Asserts, "asserts", a.asserts(), b.asserts());
        part(Parts::Zcs, "zero crossings", a.zcs(), b.zcs());
        part(Parts::Values, "variable ", a.values(), b.values());

        for (auto const& [id, instance] : a.subsystemInstances()) {
            std::string const where = mWhere + "instance " + std::string(id.view());
            require(b.subsystemInstances().contains(id), where + " is gone");
            // The points inside the instance carry its arguments, so a class with two instances is
            // compared twice. The location grows on the way down, as in "at point 0, instance
            // first, equations[2]".
            if (withInstances)
                Comparison(mBefore.inside(id), mAfter.inside(id), mOptions, where + ", ").run(true);
        }
    }

private:
    // All the other overloads end here. A tuple is compared element by element, since only its
    // elements have numbers; its shape is taken from the earlier system, so a missing element in
    // the later one shows when it is evaluated.
    void compare(std::string const& what, Expression const& a, Expression const& b) const
    {
        if (Type const type = mBefore.typeOf(a); type.isTuple()) {
            for (std::size_t i = 0; i < type.elements().size(); ++i)
                compare(what, Expression(Extract(a, i)), Expression(Extract(b, i)));
        } else if (auto const same = nearlyEqual(mBefore(a), mAfter(b), mOptions.tolerance); !same) {
            throw std::runtime_error(what + ": " + same.message() + "\n  before: " + text(a) +
                                     "\n  after:  " + text(b));
        }
    }

    // Serves the records that consist of one expression. The overloads for asserts and events are
    // no templates and therefore win for their types.
    template <class Record>
    void compare(std::string const& what, Record const& a, Record const& b) const
    {
        compare(what, a.expression(), b.expression());
    }

    // Only the predicate is compared; other fields of the assert may change.
    void compare(std::string const& what, Assert const& a, Assert const& b) const
    {
        compare(what, a.pred(), b.pred());
    }

    // Elements are matched by position, so a transform that reorders equations fails here even if
    // each equation survives. The sizes are checked first, which keeps `b[i]` in range.
    template <class Record>
    void compare(std::string const& what, Vector<Record> const& a, Vector<Record> const& b) const
    {
        require(a.size() == b.size(), what + ": there were " + std::to_string(a.size()) + ", and there are " +
                                          std::to_string(b.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            compare(what + '[' + std::to_string(i) + ']', a[i], b[i]);
    }

    /// Both sides of each equation: which is the target matters, and their types need not agree.
    static Vector<Expression> sides(Event const& event)
    {
        // The difference alone would hide a swap: with x = 3 and y = 1, both `x - y` and `-y - -x`
        // are 2, but their sides are 3 and 1 against -1 and -3. An equation that is no difference
        // gives one entry, so a change of form shows as a change in the count.
        Vector<Expression> all;
        for (Equation const& equation : event.equations()) {
            Expression const& bare = pop_tags(equation.expression());
            all.append(bare.is(op::Id::Minus) ? Vector<Expression>{bare.operand(0), bare.operand(1)}
                                              : Vector<Expression>{bare});
        }
        return all;
    }

    // Nested and else events come back to this overload, so the whole tree is compared, and the
    // text tells the path to the difference.
    void compare(std::string const& what, Event const& a, Event const& b) const
    {
        compare(what, a.predicate(), b.predicate());
        compare(what + ", sides", sides(a), sides(b));
        compare(what + ", nested", a.nestedEvents(), b.nestedEvents());
        // Once this holds, testing one side is enough to dereference both.
        require(a.elseEvent().has_value() == b.elseEvent().has_value(),
                what + ": only one has an else event");
        if (a.elseEvent())
            compare(what + ", else", *a.elseEvent(), *b.elseEvent());
    }

    // Walks the earlier map only: each of its observables must still exist, but the later system
    // may have more.
    void compare(std::string const& what, ObservableMap const& a, ObservableMap const& b) const
    {
        for (auto const& [path, observable] : a) {
            std::string const name = what + to_string(path);
            require(b.contains(path), name + " is gone");
            compare(name, observable.expression(), b.at(path).expression());
            compare(name + ", initial value", observable.initial_value(), b.at(path).initial_value());
        }
    }

    void compare(std::string const& what, ValueMap const& a, ValueMap const& b) const
    {
        auto const fields = [](Value const& value) {
            Vector<Expression> all;
            for_each_expression(value, [&](Expression const& e) { all.push_back(e); });
            return all;
        };
        // A variable that is gone, or whose `id()` has changed, is skipped without complaint,
        // since transforms may remove or replace variables. For the others, the expressions are
        // matched in the order in which they are visited, and their number must agree.
        for (auto const& [path, value] : a)
            if (Value const* other = b.find(path); other && value.asVariable() && value.id() == other->id())
                compare(what + to_string(path), fields(value), fields(*other));
    }

    Point mBefore;
    Point mAfter;
    // A reference, which nested comparisons share; the options must outlive the comparison.
    ResidualOptions const& mOptions;
    std::string mWhere;
};

// Exceptions derived from `std::exception` become a failure with their text; others pass through.
testing::AssertionResult succeeds(FunctionRef<void()> check)
{
    try {
        check();
        return testing::AssertionSuccess();
    } catch (std::exception const& error) {
        return testing::AssertionFailure() << error.what();
    }
}

template <class Model>
testing::AssertionResult compare_at_points(Model const& before, Model const& after,
                                           ResidualOptions const& options)
{
    // Comes first, so that a broken result is reported as such and not as an odd difference in
    // values. `before` is not checked.
    if (auto const formed = wellFormed(after, options.provider); !formed)
        return formed;
    return succeeds([&] {
        for (std::uint64_t seed = 0; seed < options.points; ++seed) {
            // The same seed gives both points the same values for what the systems share. `relate`
            // then adjusts what they do not share, so it has to run before the comparison. With
            // `points` at 0, only the form is checked.
            Point a(before, seed, options.provider);
            Point b(after, seed, options.provider);
            if (options.relate)
                options.relate(a, b);
            Comparison(a, b, options, "at point " + std::to_string(seed) + ", ")
                .run(std::is_same_v<Model, SystemBundle>);
        }
    });
}

} // namespace

testing::AssertionResult wellFormed(System const& system, Provider const& provider)
{
    return succeeds([&] { validate_system(system, system_types(system, provider)); });
}

testing::AssertionResult wellFormed(SystemBundle const& bundle, Provider const& provider)
{
    return succeeds([&] {
        // The types of all systems are computed together, because the type of an instance's
        // variable depends on its class.
        ExpressionTypeBundle const types = system_bundle_types(bundle, provider);
        auto const validate = [&](SystemPath const& path) {
            validate_instances(bundle.system(path), bundle);
            validate_system(bundle.system(path), types(path));
        };
        // The classes come before the top, whose path is empty, so a fault in a class is reported
        // under the class itself.
        for (auto const& [name, system] : bundle.subsystems())
            validate(name);
        validate({});
    });
}

testing::AssertionResult sameResiduals(System const& before, System const& after,
                                       ResidualOptions const& options)
{
    return compare_at_points(before, after, options);
}

testing::AssertionResult sameResiduals(SystemBundle const& before, SystemBundle const& after,
                                       ResidualOptions const& options)
{
    return compare_at_points(before, after, options);
}

} // namespace support
