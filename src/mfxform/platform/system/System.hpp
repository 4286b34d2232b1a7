#pragma once

#include "mfxform/platform/system/Records.hpp"

namespace mf::core {

using ObservableMap = qvf::SequenceMap<ValuePath, Observable>;
using InstanceMap = qvf::SequenceMap<SubsystemId, SubsystemInstance>;

/// Whether the map can hold an observable with the flag; false means that none has it. O(1).
inline bool may_hold(ObservableMap const& observables, ObservableFlags::Bit flag)
{
    return (observables.summary() & flag) != 0;
}

/// Whether an observable of the map can hold a node of one of the kinds; false means that none does. O(1).
inline bool may_hold(ObservableMap const& observables, KindSet kinds)
{
    return (observables.summary() & qvf::MapSummary<Observable>::bits(kinds)) != 0;
}

/// An equation system. It is immutable, and copies share all storage.
/// The constructor neither sorts nor validates: transforms build interim systems with dangling
/// references. `validate_system` checks one.
class System {
public:
    System() = default;

    System(ValueMap values, ObservableMap observables, InstanceMap subsystemInstances,
           Vector<Equation> equations, Vector<ConstraintEquation> constraintEquations,
           Vector<InitialEquation> initialEquations, Vector<Event> events, Vector<Assert> asserts,
           Vector<Zc> zcs, OptionalOrigin origin, Notes notes)
        : mValues(std::move(values)),
          mObservables(std::move(observables)),
          mSubsystemInstances(std::move(subsystemInstances)),
          mEquations(std::move(equations)),
          mConstraintEquations(std::move(constraintEquations)),
          mInitialEquations(std::move(initialEquations)),
          mEvents(std::move(events)),
          mAsserts(std::move(asserts)),
          mZcs(std::move(zcs)),
          mOrigin(origin),
          mNotes(std::move(notes))
    {
    }

    ValueMap const& values() const { return mValues; }
    ObservableMap const& observables() const { return mObservables; }
    InstanceMap const& subsystemInstances() const { return mSubsystemInstances; }
    Vector<Equation> const& equations() const { return mEquations; }
    Vector<ConstraintEquation> const& constraint_equations() const { return mConstraintEquations; }
    Vector<InitialEquation> const& initial_equations() const { return mInitialEquations; }
    Vector<Event> const& events() const { return mEvents; }
    Vector<Assert> const& asserts() const { return mAsserts; }
    Vector<Zc> const& zcs() const { return mZcs; }
    OptionalOrigin const& origin() const { return mOrigin; }
    Notes const& notes() const { return mNotes; }

    System withValues(ValueMap values) const
    {
        return detail::with_field(*this, &System::mValues, std::move(values));
    }
    System withObservables(ObservableMap observables) const
    {
        return detail::with_field(*this, &System::mObservables, std::move(observables));
    }
    System withSubsystemInstances(InstanceMap subsystemInstances) const
    {
        return detail::with_field(*this, &System::mSubsystemInstances, std::move(subsystemInstances));
    }
    System withEquations(Vector<Equation> equations) const
    {
        return detail::with_field(*this, &System::mEquations, std::move(equations));
    }
    System withConstraintEquations(Vector<ConstraintEquation> constraintEquations) const
    {
        return detail::with_field(*this, &System::mConstraintEquations, std::move(constraintEquations));
    }
    System withInitialEquations(Vector<InitialEquation> initialEquations) const
    {
        return detail::with_field(*this, &System::mInitialEquations, std::move(initialEquations));
    }
    System withEvents(Vector<Event> events) const
    {
        return detail::with_field(*this, &System::mEvents, std::move(events));
    }
    System withAsserts(Vector<Assert> asserts) const
    {
        return detail::with_field(*this, &System::mAsserts, std::move(asserts));
    }
    System withZcs(Vector<Zc> zcs) const { return detail::with_field(*this, &System::mZcs, std::move(zcs)); }
    System withOrigin(OptionalOrigin origin) const
    {
        return detail::with_field(*this, &System::mOrigin, origin);
    }
    System withNotes(Notes notes) const
    {
        return detail::with_field(*this, &System::mNotes, std::move(notes));
    }

    friend bool operator==(System const&, System const&) = default;

private:
    ValueMap mValues;
    ObservableMap mObservables;
    InstanceMap mSubsystemInstances;
    Vector<Equation> mEquations;
    Vector<ConstraintEquation> mConstraintEquations;
    Vector<InitialEquation> mInitialEquations;
    Vector<Event> mEvents;
    Vector<Assert> mAsserts;
    Vector<Zc> mZcs;
    OptionalOrigin mOrigin;
    Notes mNotes;
};

/// The top system's path is empty; a class's is its name.
using SystemPath = qvf::BasicZtIdPath<0>;
using ClassMap = qvf::SequenceMap<ClassName, System>;

/// A whole model: the top system, and the classes that it instantiates, directly or not. A bundle
/// that was moved from is an empty one.
class SystemBundle {
public:
    SystemBundle() = default;
    explicit SystemBundle(System top, ClassMap subsystems = {})
        : mTop(std::move(top)), mSubsystems(std::move(subsystems))
    {
    }

    System const& topSystem() const { return mTop; }
    ClassMap const& subsystems() const { return mSubsystems; }

    /// Throws std::out_of_range for a class that the bundle does not hold.
    System const& system(SystemPath const& path) const
    {
        return path.empty() ? mTop : mSubsystems.at(ClassName(path));
    }

    friend bool operator==(SystemBundle const&, SystemBundle const&) = default;

private:
    System mTop;
    ClassMap mSubsystems;
};

} // namespace mf::core
