/*
 * Writes systems and their parts as text, with a stream operator for each record type and the
 * larger ones built from the smaller. A system puts each record on a line of its own under a
 * label, and a bundle strings its systems together. Most `text` overloads at the end capture these
 * operators in a string. Test expectations compare such strings, so a change of layout here can
 * break them.
 */
#include "support/Text.hpp"

#include <sstream>

namespace mf::core {
namespace {

// Each flag brings its own leading space, so a record without flags gets no trailing blank.
std::string flags_text(Flags const& flags)
{
    std::string text;
    for (qvf::ZtId const flag : flags)
        text += " #" + flag.str();
    return text;
}

} // namespace

std::ostream& operator<<(std::ostream& out, Origin const& origin)
{
    return out << "origin " << origin.object();
}

std::ostream& operator<<(std::ostream& out, Value const& value)
{
    out << name(value.id()) << '(';
    // The first accessor that the content has is chosen at compile time: value before type, and
    // type before period and offset. A kind with none of them shows only its expressions.
    value.visit([&](auto const& content) {
        if constexpr (requires { content.value(); })
            out << content.value();
        else if constexpr (requires { content.type(); })
            out << content.type();
        else if constexpr (requires { content.period(); })
            out << content.period() << ", " << content.offset();
    });
    // The exchange yields the empty string once and the comma from then on, so no separator leads
    // the list.
    char const* separator = "";
    for_each_expression(value, [&](Expression const& e) { out << std::exchange(separator, ", ") << e; });
    return out << ')';
}

std::ostream& operator<<(std::ostream& out, Equation const& equation)
{
    return out << equation.expression() << flags_text(equation.flags());
}

std::ostream& operator<<(std::ostream& out, Assert const& check)
{
    return out << check.pred() << " [" << check.id().name << ']' << flags_text(check.flags());
}

std::ostream& operator<<(std::ostream& out, Event const& event)
{
    out << "when " << event.predicate() << " {";
    // One separator serves both loops, so a nested event is also set off from the equations before
    // it: when p {a; b; when q {c}}.
    char const* separator = "";
    for (Equation const& equation : event.equations())
        out << std::exchange(separator, "; ") << equation;
    for (Event const& nested : event.nestedEvents())
        out << std::exchange(separator, "; ") << nested;
    out << '}';
    // The else branch is an event itself, so a chain of them prints by recursion.
    return event.elseEvent() ? out << " else " << *event.elseEvent() : out;
}

std::ostream& operator<<(std::ostream& out, System const& system)
{
    // The line break comes before each record, which lets a caller put a heading in front, as the
    // bundle does with the class name.
    auto const lines = [&](char const* label, auto const& records, auto print) {
        for (auto const& record : records) {
            out << "\n  " << label << ' ';
            print(record);
        }
    };
    auto const whole = [&](auto const& record) { out << record; };
    // Unlike `whole`, this leaves out the flags of an equation.
    auto const expression = [&](auto const& record) { out << record.expression(); };

    // Unary plus promotes the priority to an integer, so that it prints as a number even if its
    // type is a character type.
    lines("value", system.values(), [&](auto const& entry) {
        out << entry.first << " = " << entry.second;
        if (auto const* variable = entry.second.template getIf<Continuous>())
            out << " priority " << +variable->priority() << flags_text(variable->flags());
    });
    lines("observable", system.observables(),
          [&](auto const& entry) { out << entry.first << " = " << entry.second.expression(); });
    lines("instance", system.subsystemInstances(), [&](auto const& entry) {
        out << entry.first << " of " << entry.second.subsystemName();
        for (InstanceArgument const& argument : entry.second.initList())
            out << ", " << argument.name() << " = " << argument.value();
    });
    lines("equation", system.equations(), whole);
    lines("constraint", system.constraint_equations(), expression);
    lines("initial", system.initial_equations(), expression);
    lines("event", system.events(), whole);
    lines("assert", system.asserts(), whole);
    lines("zc", system.zcs(), expression);
    return out << '\n';
}

std::ostream& operator<<(std::ostream& out, SystemBundle const& bundle)
{
    // Each system ends with a line break, so the next heading starts on a new line.
    for (auto const& [name, system] : bundle.subsystems())
        out << "class " << name << system;
    return out << "top" << bundle.topSystem();
}

} // namespace mf::core

namespace support {
namespace {

std::string printed(auto const& thing)
{
    std::ostringstream out;
    out << thing;
    return out.str();
}

} // namespace

std::string text(Expression const& e)
{
    return to_string(e);
}

std::string text(Value const& value)
{
    return printed(value);
}

std::string text(Event const& event)
{
    return printed(event);
}

std::string text(Assert const& check)
{
    // Shorter than the stream operator, which adds the name and the flags.
    return text(check.pred());
}

std::string text(System const& system)
{
    return printed(system);
}

std::string text(SystemBundle const& bundle)
{
    return printed(bundle);
}

} // namespace support
