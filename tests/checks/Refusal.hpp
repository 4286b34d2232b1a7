#pragma once

#include "support/Testing.hpp"

namespace support {

/// A failure on one line, "ID(argument, ...); cause; ...", or "passes".
inline std::string summary(Failure const& failure)
{
    if (failure.id.empty())
        return "passes";
    std::string line = failure.id;
    for (std::size_t i = 0; i < failure.arguments.size(); ++i)
        line += (i == 0 ? "(" : ", ") + failure.arguments[i];
    line += failure.arguments.empty() ? "" : ")";
    for (std::string const& cause : failure.causes)
        line += "; " + (cause.empty() ? "nowhere" : cause);
    return line;
}

/// What a checker says about the model: as a bundle if it takes one.
template <class Checker>
std::string verdict(Checker const& check, Model const& model)
{
    return summary(failure_of([&] {
        SystemBundleTransformContext context;
        if constexpr (requires { check(model.bundle(), context); })
            check(model.bundle(), context);
        else
            check(model.system());
    }));
}

/// A resistor whose pin variables v and i are its interface, and whose resistance is the parameter R.
inline Model resistor_class()
{
    Model resistor;
    Flags const pin{MFFlagStrings::interfaceFlag()};
    Expression const v = resistor.variable("v", 0.0, pin);
    Expression const i = resistor.variable("i", 0.0, pin);
    resistor.equation(v - resistor.parameter("R") * i);
    return resistor;
}

/// A model with one value of each common kind and no equations, for tables of cases.
struct Sketch : Model {
    Expression const x = variable("x");
    Expression const p = parameter("p");
    Expression const d = discrete("d");
    Expression const u = input("u");

    Expression at(std::string_view note, Expression const& e) { return Tag(e, origin(note)); }

    /// A value of an instance of the resistor.
    Expression inside(std::string_view name)
    {
        defineClass("Resistor", resistor_class());
        return instance("r", "Resistor", {{"R", 2}})[name];
    }
};

struct Case {
    std::string expected;
    std::function<void(Sketch&)> build;
};

template <class Checker>
void expect_verdicts(Checker const& check, std::vector<Case> const& cases)
{
    for (Case const& row : cases) {
        Sketch model;
        row.build(model);
        EXPECT_EQ(verdict(check, model), row.expected) << model.bundle();
    }
}

inline Function function_of_a(Expression const& body, Vector<Expression> partials = {})
{
    return {{path("a")}, body, std::move(partials)};
}

inline Expression transfer(Expression const& input, Expression const& realPart = 1)
{
    return TransferFunction(input.path(), function_of_a(realPart), function_of_a(0), 0);
}

} // namespace support
