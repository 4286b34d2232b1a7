/*
 * Builds, compares and prints types. A scalar is just a kind and a base; arrays and tuples also
 * point to a Structure, which is const once built, so copies of a type can share it. The accessors
 * check the kind before they touch that pointer, which is null for a scalar.
 */
#include "mfxform/platform/lang/Type.hpp"

#include <ostream>

namespace lang::core {

std::string_view type::name(Id id)
{
    constexpr std::string_view names[] = {"logical", "int32", "uint64", "real"};
    return names[static_cast<std::size_t>(id)];
}

// One layout for both kinds: an array uses only `size`, a tuple only `elements`.
struct Type::Structure {
    ArraySize size;
    Types elements;
};

Type Type::scalar(type::Id base)
{
    return Type().withBase(base);
}

Type Type::array(ArraySize size, type::Id base)
{
    Type type = scalar(base);
    type.mKind = TypeKind::Array;
    type.mStructure = std::make_shared<Structure>(Structure{std::move(size), {}});
    return type;
}

Type Type::tuple(Types elements)
{
    Type type;
    type.mKind = TypeKind::Tuple;
    type.mStructure = std::make_shared<Structure>(Structure{{}, std::move(elements)});
    return type;
}

// The message prints the type, which calls back into this code. That ends because `to_string`
// handles tuples before it asks for `base()`.
void Type::requireNoTuple() const
{
    if (isTuple())
        throw qvf::BadGet("lang::core::ArrayType, found the tuple " + to_string(*this));
}

type::Id Type::base() const
{
    requireNoTuple();
    return mBase;
}

ArraySize const& Type::size() const
{
    static ArraySize const single;
    requireNoTuple();
    return isScalar() ? single : mStructure->size;
}

Types const& Type::elements() const
{
    if (!isTuple())
        throw qvf::BadGet("a tuple, found " + to_string(*this));
    return mStructure->elements;
}

// The copy shares the Structure, so only the base differs and the size is not copied.
Type Type::withBase(type::Id base) const
{
    requireNoTuple();
    Type type = *this;
    type.mBase = base;
    return type;
}

bool operator==(Type const& a, Type const& b)
{
    if (a.mKind != b.mKind || a.mBase != b.mBase)
        return false;
    // Two scalars both hold null and are equal by the pointer test, so null is never dereferenced.
    // Arrays and tuples built apart fall through to a comparison by content, which recurses for
    // nested tuples.
    return a.mStructure == b.mStructure ||
           (a.mStructure->size == b.mStructure->size && a.mStructure->elements == b.mStructure->elements);
}

std::string to_string(Type const& type)
{
    if (type.isTuple()) {
        std::string text;
        for (Type const& element : type.elements())
            text += (text.empty() ? "" : ", ") + to_string(element);
        return '(' + text + ')';
    }
    std::string const base(type::name(type.base()));
    return type.isArray() ? base + ' ' + to_string(type.size()) : base;
}

std::ostream& operator<<(std::ostream& out, Type const& type)
{
    return out << to_string(type);
}

} // namespace lang::core
