/*
 * Lets a model be stated by names and residuals and turns it into a System or a SystemBundle.
 * Declarations gather in the members of Model and return references by path, from which later
 * expressions are built; system() assembles the members, and bundle() adds the classes. A call of
 * block() acts only on what is declared after it. The free functions make paths, constants, events
 * and asserts, and reorder a finished system.
 */
#include "support/Model.hpp"

#include "mfxform/platform/expr/Tags.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace support {

ValuePath path(std::string_view name)
{
    // The split is at the last dot: "a.b.v" is the value "v" in the container "a.b".
    std::size_t const dot = name.rfind('.');
    if (dot == name.npos)
        return ValuePath(name);
    return {ContainerPath(name.substr(0, dot)), ValueTail(name.substr(dot + 1))};
}

Expression ref(std::string_view name)
{
    return path(name);
}

Constant column(std::vector<double> const& elements)
{
    return Array<double>({elements.size(), 1}, elements);
}

Constant row(std::vector<double> const& elements)
{
    return Array<double>({1, elements.size()}, elements);
}

Constant matrix(std::vector<std::vector<double>> const& rows)
{
    std::size_t const m = rows.size();
    // The index runs down the columns: with two rows, i = 3 is row 1, column 1. A row shorter than
    // the first makes at() throw, as does an empty list, while extra elements of a longer row are
    // ignored.
    return Array<double>({m, rows.at(0).size()}, [&](std::size_t i) { return rows[i % m].at(i / m); });
}

Constant zeros(std::size_t rows, std::size_t columns)
{
    return make_constant(Type::array({rows, columns}));
}

Event when(Expression const& predicate, ExpressionList equations, Vector<Event> nested,
           std::optional<Event> const& otherwise)
{
    return Event(predicate, std::vector<Equation>(equations.begin(), equations.end()), std::move(nested),
                 otherwise);
}

Assert model_assert(Expression const& pred, std::string const& id, AssertType type)
{
    return {pred, type, {"model", id}, qvf::utf8_string_to_ustring(id)};
}

Expression Model::add(std::string_view name, Value value)
{
    ValuePath const key = path(name);
    // A repeated name throws, so that no reference is returned that would stand for the earlier
    // value.
    if (!mValues.insert(key, std::move(value)))
        throw std::logic_error("The model declares '" + std::string(name) + "' twice.");
    return key;
}

Expression Model::variable(std::string_view name, Expression initial, Flags flags, Priority::Type priority)
{
    return add(name, Continuous(priority, std::move(initial), 1e-6, std::move(flags), mBlock));
}

Expression Model::discrete(std::string_view name, Expression initial)
{
    return add(name, Discrete(Priority::High, std::move(initial), mBlock));
}

Expression Model::parameter(std::string_view name, Type type)
{
    return add(name, Parameter(std::move(type), mBlock));
}

Expression Model::input(std::string_view name, Type type)
{
    return add(name, Input(std::move(type), {}, mBlock));
}

Expression Model::constant(std::string_view name, Expression const& literal)
{
    return add(name, ConstantValue(literal.constant(), mBlock));
}

Expression Model::derived(std::string_view name, Expression definition)
{
    return add(name, DerivedParameter(std::move(definition), mBlock));
}

Expression Model::intermediate(std::string_view name, Expression definition)
{
    return add(name, Intermediate(std::move(definition), mBlock));
}

Expression Model::mode(std::string_view name, Expression definition)
{
    return add(name, Mode(std::move(definition), origin_set(mBlock)));
}

void Model::equation(Expression const& residual, Flags flags)
{
    // The origin is attached now, so a later block() leaves the equations already added as they
    // are.
    mEquations.emplace_back(with_origin(residual, mBlock), std::move(flags));
}

void Model::constraint(Expression const& residual)
{
    mConstraints.emplace_back(with_origin(residual, mBlock));
}

void Model::initialEquation(Expression const& residual, Priority::Type priority)
{
    mInitialEquations.emplace_back(with_origin(residual, mBlock), priority);
}

void Model::event(Event event)
{
    // Stored as given: the current block is not applied here, nor in check().
    mEvents.push_back(std::move(event));
}

void Model::check(Assert check)
{
    mAsserts.push_back(std::move(check));
}

void Model::zc(Expression const& expression, ZcType::Type type)
{
    mZcs.emplace_back(expression, type, origin_set(mBlock));
}

void Model::observable(std::string_view name, Expression const& expression, ObservableFlags flags, Unit unit)
{
    observable(name, Observable(flags, expression, unit, unit).withOrigin(mBlock));
}

void Model::observable(std::string_view name, Observable observable)
{
    mObservables.assign(path(name), std::move(observable));
}

void Model::defineClass(std::string_view name, Model const& body)
{
    // The classes of the body come along because the bundle has a single map for all levels, in
    // which instances within the body must find theirs too.
    mClasses.append(body.mClasses);
    mClasses.assign(name, body.system());
}

Instance Model::instance(std::string_view id, std::string_view className,
                         std::vector<std::pair<std::string, Expression>> const& arguments)
{
    Vector<InstanceArgument> initList;
    // Argument names are split like any other, so "a.p" sets p in the container a.
    for (auto const& [name, value] : arguments)
        initList.emplace_back(path(name), value);
    mInstances.assign(SubsystemId(id), SubsystemInstance(className, std::move(initList), mBlock));
    return {SubsystemId(id)};
}

Origin Model::origin(std::string_view note)
{
    // Each call adds two notes, so the size is the next free number: 0 and 1 at first, then 2 and
    // 3.
    auto const object = static_cast<NoteNumber>(mNotes.size());
    qvf::ustring text = qvf::utf8_string_to_ustring(note);
    mNotes[object] = text;
    // The replacement changes the text in place, so the original has to be stored before it:
    // "lib/part" is followed by "lib.part".
    std::ranges::replace(text, u'/', u'.');
    mNotes[object + 1] = text;
    return {object, object + 1};
}

Origin Model::block(std::string_view note)
{
    // The new origin takes the place of the earlier one; blocks do not nest.
    return mBlock.emplace(origin(note));
}

System Model::system() const
{
    // The members are passed by position and the model is left unchanged, so more can be declared
    // and system() called again.
    return {mValues, mObservables, mInstances, mEquations, mConstraints, mInitialEquations,
            mEvents, mAsserts,     mZcs,       {},         Notes(mNotes)};
}

SystemBundle Model::bundle() const
{
    return SystemBundle(system(), mClasses);
}

System shuffled(System const& system, unsigned seed)
{
    // One generator serves both shuffles, so swapping them would change the order that a seed
    // gives.
    std::mt19937 random(seed);
    std::vector equations(system.equations().begin(), system.equations().end());
    std::ranges::shuffle(equations, random);
    std::vector entries(system.values().begin(), system.values().end());
    std::ranges::shuffle(entries, random);

    // The map is built anew, since the new order can only come from the order of insertion.
    ValueMap values;
    for (auto const& [key, value] : entries)
        values.insert(key, value);
    return system.withEquations(std::move(equations)).withValues(std::move(values));
}

} // namespace support
