#pragma once

// Expressions and systems as text, for expectations and for the report of a failed one.

#include "mfxform/platform/expr/Output.hpp"
#include "mfxform/platform/system/System.hpp"

#include <ostream>

namespace mf::core {

std::ostream& operator<<(std::ostream& out, Origin const& origin);
std::ostream& operator<<(std::ostream& out, Value const& value);
std::ostream& operator<<(std::ostream& out, Equation const& equation);
std::ostream& operator<<(std::ostream& out, Assert const& check);
std::ostream& operator<<(std::ostream& out, Event const& event);
std::ostream& operator<<(std::ostream& out, System const& system);
std::ostream& operator<<(std::ostream& out, SystemBundle const& bundle);

/// GoogleTest would take an event for a container of events, without end.
inline void PrintTo(Event const& event, std::ostream* out)
{
    *out << event;
}

} // namespace mf::core

namespace support {

using namespace mf::core;

using Strings = std::vector<std::string>;

std::string text(Expression const& e);

/// "Intermediate(x + 1)", "Continuous(0)": the kind and its expressions.
std::string text(Value const& value);

/// "when edge(x > 1) {d - 1} else when ..."
std::string text(Event const& event);

/// The predicate.
std::string text(Assert const& check);

/// Everything, a line for each value, equation and so on.
std::string text(System const& system);
std::string text(SystemBundle const& bundle);

/// Of an equation, a zero crossing or an observable.
template <class Record>
requires(!std::convertible_to<Record, Expression>) && requires(Record record)
{
    record.expression();
}
std::string text(Record const& record)
{
    return text(record.expression());
}

template <class Record>
Strings text(Vector<Record> const& records)
{
    Strings lines;
    for (Record const& record : records)
        lines.push_back(text(record));
    return lines;
}

/// "name = text" for each value or observable.
template <class Record>
Strings text(qvf::SequenceMap<ValuePath, Record> const& entries)
{
    Strings lines;
    for (auto const& [path, record] : entries)
        lines.push_back(text(Expression(path)) + " = " + text(record));
    return lines;
}

/// The paths of a value or observable map, in order.
template <class Record>
Strings names(qvf::SequenceMap<ValuePath, Record> const& entries)
{
    Strings lines;
    for (auto const& entry : entries)
        lines.push_back(text(Expression(entry.first)));
    return lines;
}

/// The paths of the values of one kind: `names_of<Continuous>(system)`.
template <class Content>
Strings names_of(System const& system)
{
    return names(
        system.values().filtered([](ValuePath const&, Value const& value) { return value.is<Content>(); }));
}

} // namespace support
