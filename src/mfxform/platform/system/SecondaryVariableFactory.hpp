#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// A base name, and the paths that a factory must not give out.
class SecondaryVariableFactoryBuilder {
public:
    explicit SecondaryVariableFactoryBuilder(std::string_view base) : mBase(base) {}

    /// Reserves one path, or all keys of a map in O(1).
    SecondaryVariableFactoryBuilder& operator()(ValuePath const& path);
    SecondaryVariableFactoryBuilder& operator()(ValueMap const& values);
    SecondaryVariableFactoryBuilder& operator()(ObservableMap const& observables);

    std::string const& base() const { return mBase; }
    bool isReserved(ValuePath const& path) const;

private:
    std::string mBase;
    qvf::SequenceSet<ValuePath> mPaths;
    std::vector<ValueMap> mValues;
    std::vector<ObservableMap> mObservables;
};

/// Names and keeps the values that a transform makes.
///
/// A path has no container and reads base + counter, from 0, skipping reserved paths. Every call
/// makes a new value, equal to an earlier one or not. Services refer to their factory, so it must
/// outlive them and stay where it is.
class SecondaryVariableFactory {
public:
    explicit SecondaryVariableFactory(SecondaryVariableFactoryBuilder builder) : mNames(std::move(builder)) {}

    /// Reserves the paths of the system's values and observables, or those of the map.
    static SecondaryVariableFactory build(System const& system, std::string_view base);
    static SecondaryVariableFactory build(ValueMap const& values, std::string_view base);

    ValuePath operator()(Value value);

    /// The values made so far, in the order of their creation.
    ValueMap const& values() const { return mMade; }

    /// Appends them, but for paths that the map holds already. The factory stays as it is.
    void incorporate(ValueMap& values) const { values.append(mMade); }
    ValueMap incorporateCopy(ValueMap values) const;

private:
    SecondaryVariableFactoryBuilder mNames;
    std::size_t mCounter = 0;
    ValueMap mMade;
};

/// The name for a factory of variables that carry a TransformInfo. A value keeps the record that it
/// comes with, so there is nothing more to do for them.
using TracedSecondaryVariableFactory = SecondaryVariableFactory;
using TracedSecondaryVariableFactoryBuilder = SecondaryVariableFactoryBuilder;

} // namespace mf::core
