/*
 * Builds, orders and hashes tag data, and refuses an empty origin stack.
 */
#include "mfxform/platform/expr/TagData.hpp"

namespace mf::core {

TagData::TagData(OriginStack stack) : mData(std::move(stack))
{
    if (get<OriginStack>().empty())
        throw lang::core::InvalidExpressions1();
}

std::weak_ordering operator<=>(TagData const& a, TagData const& b)
{
    return a.mData <=> b.mData;
}

std::size_t hash_value(TagData const& data)
{
    switch (data.id()) {
    case TagKind::Origin: return hash_value(data.get<Origin>());
    case TagKind::OriginStack: return qvf::hash_range(data.get<OriginStack>());
    // These kinds hash by kind alone, so two RequireVariability tags collide and only the
    // comparison separates them.
    default: return qvf::hash_of(data.id());
    }
}

} // namespace mf::core
