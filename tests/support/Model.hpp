#pragma once

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/System.hpp"

#include <array>

namespace support {

using namespace mf::core;

inline Provider const noProvider;

/// "R1.v" is the value v in the container R1; a name without a dot has no container.
ValuePath path(std::string_view name);

/// A reference by name, whether or not a model has such a value.
Expression ref(std::string_view name);

/// Real constants. A matrix is given row by row.
Constant column(std::vector<double> const& elements);
Constant row(std::vector<double> const& elements);
Constant matrix(std::vector<std::vector<double>> const& rows);
Constant zeros(std::size_t rows, std::size_t columns = 1);

inline Expression der(Expression const& e, std::size_t level = 1)
{
    return Der(level, e);
}

/// An event whose equations are the given expressions: `when(Edge(gt(x, 1)), {d - 1})`.
Event when(Expression const& predicate, ExpressionList equations, Vector<Event> nested = {},
           std::optional<Event> const& otherwise = {});

/// An assert of the model's own, whose ID and text are both `id`.
Assert model_assert(Expression const& pred, std::string const& id = "Check",
                    AssertType type = AssertType::Error);

/// Gives references to the values inside one subsystem instance: `r1["v"]`.
struct Instance {
    SubsystemId id;

    Expression operator[](std::string_view name) const { return SubsystemValuePath(id, path(name)); }
};

/// States a model in a few lines. Whatever declares a value returns a reference to it.
class Model {
public:
    /// Any value, exactly as given.
    Expression add(std::string_view name, Value value);

    Expression variable(std::string_view name, Expression initial = 0.0, Flags flags = {},
                        Priority::Type priority = Priority::None);
    Expression discrete(std::string_view name, Expression initial = 0.0);
    Expression parameter(std::string_view name, Type type = {});
    Expression input(std::string_view name, Type type = {});
    Expression constant(std::string_view name, Expression const& literal);
    Expression derived(std::string_view name, Expression definition);
    Expression intermediate(std::string_view name, Expression definition);
    Expression mode(std::string_view name, Expression definition);

    template <class... Names>
    std::array<Expression, sizeof...(Names)> variables(Names... names)
    {
        return {variable(names)...};
    }

    void equation(Expression const& residual, Flags flags = {});

    template <class... Residuals>
    void equations(Residuals const&... residuals)
    {
        (equation(residuals), ...);
    }

    void constraint(Expression const& residual);
    void initialEquation(Expression const& residual, Priority::Type priority = Priority::High);
    void event(Event event);
    void check(Assert check);
    void zc(Expression const& expression, ZcType::Type type = ZcType::Strict);
    void observable(std::string_view name, Expression const& expression, ObservableFlags flags = {},
                    Unit unit = {});
    void observable(std::string_view name, Observable observable);

    /// Adds a class to the bundle, after the classes that it has itself.
    void defineClass(std::string_view name, Model const& body);
    Instance instance(std::string_view id, std::string_view className,
                      std::vector<std::pair<std::string, Expression>> const& arguments = {});

    /// A new origin whose notes are `note` and, for the container, `note` with dots for slashes.
    Origin origin(std::string_view note);

    /// Likewise, and the values, equations, observables and instances that follow have that origin.
    Origin block(std::string_view note);

    System system() const;
    SystemBundle bundle() const;

private:
    ValueMap mValues;
    ObservableMap mObservables;
    InstanceMap mInstances;
    Vector<Equation> mEquations;
    Vector<ConstraintEquation> mConstraints;
    Vector<InitialEquation> mInitialEquations;
    Vector<Event> mEvents;
    Vector<Assert> mAsserts;
    Vector<Zc> mZcs;
    Notes::NoteMap mNotes;
    ClassMap mClasses;
    OptionalOrigin mBlock;
};

/// The same system with its equations and values in a seeded random order.
System shuffled(System const& system, unsigned seed = 1);

} // namespace support
