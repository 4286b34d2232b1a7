#pragma once

#include <type_traits>
#include <utility>

namespace mf::core::detail {

/// A copy of an immutable record with one field changed: the body of every `withX`.
template <class Record, class Owner, class Field>
Record with_field(Record record, Field Owner::*field, std::type_identity_t<Field> value)
{
    record.*field = std::move(value);
    return record;
}

} // namespace mf::core::detail
