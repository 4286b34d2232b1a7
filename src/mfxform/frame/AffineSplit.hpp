#pragma once

#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

using OptionalExpressions = std::vector<std::optional<Expression>>;

/// The parts that ExtractAffineTerm gives, one entry in each list for each expression split.
struct AffineParts {
    OptionalExpressions constantPart;
    OptionalExpressions affinePart;
    OptionalExpressions remainder;
};

/// Splits each expression, looking through intermediates; an absent one has no parts.
///
/// The pieces of intermediates are appended to `values`, as "piece0", "piece1", ..., passing over
/// the paths of values and observables. So a part can be split again with the same map and with
/// tests that read it live. Empty `subsystemTypes` stand for the default.
AffineParts affineSplit(OptionalExpressions const& expressions, ObservableMap const& observables,
                        ValueMap& values, ExtractAffineTerm::Test isCoefficient,
                        ExtractAffineTerm::Test isTerm, SubsystemTypes subsystemTypes, Provider provider);

/// The coefficient test that accepts what is constant. Copies share their memo.
ExtractAffineTerm::Test constant_test(ValueLookup values);

/// The expressions of equations, ready to be split.
OptionalExpressions expressionsOf(Vector<Equation> const& equations);

} // namespace mf::core
