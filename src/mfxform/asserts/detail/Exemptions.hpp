#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::exemptions {

/// Extends each NoImplicitAsserts tag to the definitions of the values that are used under it.
///
/// A derived parameter's definition gets such a tag. An intermediate with domain checks gets one as the
/// original of a copy, which is appended to the values and takes its place under the tags. An
/// intermediate that uses a copied one is copied too. A value that gets a tag loses its origin.
///
/// The definitions of the system's own values go on naming the originals, so that an order of
/// dependency among the values is kept.
System extend_to_definitions(System const& system, ExpressionType const& types);

} // namespace mf::core::exemptions
