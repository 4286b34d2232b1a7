#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// The expression without its origin tags, or without its origin-stack tags. Other tags stay.
Expression strip_origin_tags(Expression const& e);
Expression strip_origin_stack_tags(Expression const& e);

/// Removes every record of source positions: both kinds of tag, all origin fields, the notes and the
/// descriptions of observables. Provenance records and all orders stay.
System strip_origins(System const& system);
SystemBundle strip_origins(SystemBundle const& bundle);

} // namespace mf::core
