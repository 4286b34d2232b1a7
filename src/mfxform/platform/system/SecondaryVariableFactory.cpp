/*
 * Gives each new value a path that clashes with no reserved one. The builder gathers single paths
 * and whole maps to avoid; the factory then counts upwards from its base name, asks the builder
 * about each candidate, and stores the value under the first free path.
 */
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

#include <algorithm>

namespace mf::core {

SecondaryVariableFactoryBuilder& SecondaryVariableFactoryBuilder::operator()(ValuePath const& path)
{
    mPaths.insert(path);
    return *this;
}

SecondaryVariableFactoryBuilder& SecondaryVariableFactoryBuilder::operator()(ValueMap const& values)
{
    mValues.push_back(values);
    return *this;
}

SecondaryVariableFactoryBuilder& SecondaryVariableFactoryBuilder::operator()(ObservableMap const& observables)
{
    mObservables.push_back(observables);
    return *this;
}

bool SecondaryVariableFactoryBuilder::isReserved(ValuePath const& path) const
{
    auto const holdsPath = [&](auto const& map) { return map.contains(path); };
    return holdsPath(mPaths) || std::ranges::any_of(mValues, holdsPath) ||
           std::ranges::any_of(mObservables, holdsPath);
}

SecondaryVariableFactory SecondaryVariableFactory::build(System const& system, std::string_view base)
{
    // The chained calls return the same temporary builder, which is copied into the factory before
    // it dies.
    return SecondaryVariableFactory(
        SecondaryVariableFactoryBuilder(base)(system.values())(system.observables()));
}

SecondaryVariableFactory SecondaryVariableFactory::build(ValueMap const& values, std::string_view base)
{
    return SecondaryVariableFactory(SecondaryVariableFactoryBuilder(base)(values));
}

ValuePath SecondaryVariableFactory::operator()(Value value)
{
    // The counter moves on for skipped paths too, so made paths need no reserving: with base "x"
    // and x0 reserved, the calls give x1, then x2.
    auto const nextPath = [this] { return ValuePath(mNames.base() + std::to_string(mCounter++)); };
    ValuePath path = nextPath();
    while (mNames.isReserved(path))
        path = nextPath();
    mMade.insert(path, std::move(value));
    return path;
}

ValueMap SecondaryVariableFactory::incorporateCopy(ValueMap values) const
{
    // The parameter is this call's own map, so the caller's stays unchanged.
    incorporate(values);
    return values;
}

} // namespace mf::core
