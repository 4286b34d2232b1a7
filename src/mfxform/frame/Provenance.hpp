#pragma once

// The records by which a value that a transform has made leads back to the modeller's names.

#include "mfxform/platform/system/System.hpp"

#include <span>

namespace mf::core {

/// The origin of a variable or an input. The other kinds count as having none.
OptionalOrigin origin_of_value(Value const& value);

/// The record of a value that is made from `source`, which stands at `path`. It names the first value
/// of the chain, however many transforms lie between; with `keepChain` it holds the source's record.
TransformInfo make_transforminfo(TransformType::Type type, ValuePath const& path, Value const& source,
                                 bool keepChain = false);

/// The record of a value that is made for an operator, from the innermost origin around it.
TransformInfo make_transforminfo(TransformType::Type type, OptionalOrigin const& origin, Notes const& notes);

using NamedValue = std::pair<ValuePath, Value>;

/// Re-points the record of each continuous value whose parent is `replaced` at `replacement`. A
/// replaced path without a container matches by its tail alone.
ValueMap update_transforminfo(ValueMap const& values, NamedValue const& replaced,
                              NamedValue const& replacement);

struct Replacement {
    ValuePath replaced;
    NamedValue by;
};

/// What one call after the other would give, in a single pass.
ValueMap update_transforminfo(ValueMap const& values, std::span<Replacement const> replacements);

} // namespace mf::core
