#pragma once

#include "mfxform/platform/foundation/Exception.hpp"
#include "mfxform/platform/lang/ArraySize.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace lang::core {

namespace type {

/// The type of a scalar, or of the elements of an array.
enum class Id : std::uint8_t { Logical = 0, Int32 = 1, Index = 2, Real = 3 };

std::string_view name(Id id);

} // namespace type

enum class TypeKind : std::uint8_t { Tuple = 0, Scalar = 1, Array = 2 };

class Type;
using Types = std::vector<Type>;

/// A scalar, an array, or the tuple that a Join makes. A 1x1 array is not a scalar.
class Type {
public:
    /// A real scalar.
    Type() = default;

    static Type scalar(type::Id base = type::Id::Real);
    static Type array(ArraySize size, type::Id base = type::Id::Real);
    static Type tuple(Types elements);

    TypeKind id() const { return mKind; }
    bool isScalar() const { return mKind == TypeKind::Scalar; }
    bool isArray() const { return mKind == TypeKind::Array; }
    bool isTuple() const { return mKind == TypeKind::Tuple; }

    /// These three throw qvf::BadGet for a tuple. A scalar has the size 1x1.
    type::Id base() const;
    ArraySize const& size() const;
    std::size_t numElements() const { return isScalar() ? 1 : size().numElements(); }

    /// Throws qvf::BadGet unless this is a tuple.
    Types const& elements() const;

    /// The same shape with other elements.
    Type withBase(type::Id base) const;

    friend bool operator==(Type const& a, Type const& b);

private:
    struct Structure;

    void requireNoTuple() const;

    TypeKind mKind = TypeKind::Scalar;
    type::Id mBase = type::Id::Real;
    std::shared_ptr<Structure const> mStructure;
};

inline type::Id ground_type(Type const& type)
{
    return type.base();
}

/// "real", "logical 2x3", "(real, int32)"
std::string to_string(Type const& type);
std::ostream& operator<<(std::ostream& out, Type const& type);

struct UnexpectedNonArrayType : qvf::Cloneable<UnexpectedNonArrayType, qvf::InternalException> {
    explicit UnexpectedNonArrayType(Type const& found)
        : Cloneable("UnexpectedNonArrayType", "expected an array, found " + to_string(found))
    {
    }
};

} // namespace lang::core
