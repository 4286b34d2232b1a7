/*
 * Compares, hashes, prints, reshapes and builds constants, each a scalar or a shared column-major
 * array. Much of the work goes through `with_elements`, which shows a scalar as a span of one
 * element, so that one piece of code serves scalars and arrays. The span drops the shape, so
 * comparison, hashing and printing look at the constant's size apart from it. Positions are
 * checked against `size()` before a span is indexed.
 */
#include "mfxform/platform/lang/Constant.hpp"

#include "mfxform/platform/foundation/Hash.hpp"
#include "mfxform/platform/lang/Order.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <span>

namespace lang::core {
namespace {

template <Element T>
std::span<T const> elements_of(T const& scalar)
{
    return {&scalar, 1};
}

template <Element T>
std::span<T const> elements_of(Array<T> const& array)
{
    return {array.begin(), array.end()};
}

/// Calls `work` with a span of the constant's elements.
template <class Work>
auto with_elements(Constant const& constant, Work work)
{
    // The span points into the constant and must not outlive it. `std::visit` needs one result
    // type, so `work` has to return the same type for each element type.
    return std::visit([&](auto const& value) { return work(elements_of(value)); }, constant.value());
}

template <Element T>
std::weak_ordering element_order(T a, T b)
{
    // The built-in `<=>` of doubles leaves NaN unordered, which does not convert to a weak
    // ordering; `number_order` gives NaN a place.
    if constexpr (std::is_same_v<T, double>)
        return number_order(a, b);
    else
        return a <=> b;
}

template <Element T>
std::string element_text(T element)
{
    if constexpr (std::is_same_v<T, bool>)
        return element ? "true" : "false";
    else if constexpr (std::is_same_v<T, double>)
        return qvf::number_text(element);
    else
        return std::to_string(element);
}

template <Element T>
Constant filled(Type const& type, double fill)
{
    // The cast follows the element type: a fill of 2.7 becomes 2 for an integer kind and true for
    // logicals.
    auto const element = static_cast<T>(fill);
    if (type.isScalar())
        return Constant(element);
    return Array<T>(type.size(), [&](std::size_t) { return element; });
}

} // namespace

// The vector constructor of Array calls this before its generator indexes the vector, so a list
// that is too short throws and is not read past its end.
void require_element_count(ArraySize const& size, std::size_t count)
{
    if (size.numElements() != count)
        throw qvf::MessageException(
            qvf::platform_message("ArraySizeMismatch", {to_string(size), std::to_string(count)}));
}

ArraySize const& Constant::size() const
{
    static ArraySize const single;
    // The spelled-out reference return type matters: a deduced one would copy the size, and
    // `size()` would return a reference to a temporary.
    auto const sizeOf = []<class T>(T const& value) -> ArraySize const& {
        if constexpr (Element<T>)
            return single;
        else
            return value.size();
    };
    return std::visit(sizeOf, mValue);
}

Constant Constant::element(std::size_t position) const
{
    // Span indexing checks no bounds, so the position has to be checked first.
    size().check(position);
    return with_elements(*this, [&](auto elements) { return Constant(elements[position]); });
}

double Constant::real(std::size_t position) const
{
    // Shortcut for a real scalar, which needs neither the size check nor the visit. An array of
    // reals holds another alternative and takes the general path.
    if (position == 0 && is<double>())
        return get<double>();
    size().check(position);
    return with_elements(*this, [&](auto elements) { return static_cast<double>(elements[position]); });
}

// True for an empty array, whatever the number. A NaN as `number` matches no element, since this
// uses the plain `==` of doubles and not `number_order`.
bool Constant::allEqual(double number) const
{
    return with_elements(*this, [&](auto elements) {
        return std::all_of(elements.begin(), elements.end(),
                           [&](auto x) { return static_cast<double>(x) == number; });
    });
}

bool Constant::isFinite() const
{
    return with_elements(*this, [](auto elements) {
        return std::all_of(elements.begin(), elements.end(),
                           [](auto x) { return std::isfinite(static_cast<double>(x)); });
    });
}

// A scalar becomes a one-element array, so its size must have exactly one element; even 1x1
// changes the kind. An array keeps sharing its elements and only gets a new size.
Constant Constant::reshaped(ArraySize const& size) const
{
    auto const reshape = [&]<class T>(T const& value) -> Constant {
        if constexpr (Element<T>)
            return Array<T>(size, std::vector{value});
        else
            return value.reshaped(size);
    };
    return std::visit(reshape, mValue);
}

void Constant::throwBadGet() const
{
    throw qvf::BadGet("another kind of constant than " + to_string(value_type(*this)));
}

// Orders by kind, then size, then elements in column-major order. The int32 scalar 1 and the real
// scalar 1.0 therefore differ, as do a scalar and a 1x1 array of the same value.
std::weak_ordering operator<=>(Constant const& a, Constant const& b)
{
    if (a.id() != b.id())
        return a.id() <=> b.id();
    if (a.isArray() && a.size() != b.size())
        return a.size() <=> b.size();
    // The kinds are equal by now, so `b.get<T>()` cannot throw.
    auto const order = [&]<class T>(T const& value) {
        auto const x = elements_of(value);
        auto const y = elements_of(b.get<T>());
        // Copies and reshaped forms share storage, which settles the answer without a scan. The
        // sizes already match, and NaN counts as equal to itself, so a scan would give the same
        // result.
        if (x.data() == y.data())
            return std::weak_ordering::equivalent;
        return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end(),
                                                      [](auto p, auto q) { return element_order(p, q); });
    };
    return std::visit(order, a.value());
}

std::size_t hash_value(Constant const& constant)
{
    // The size enters the hash only for arrays, just as `<=>` compares it only for them.
    std::size_t const shape =
        constant.isArray() ? qvf::hash_of(constant.id(), constant.size()) : constant.id();
    return qvf::hash_combine(
        shape, with_elements(constant, [](auto elements) { return qvf::hash_range(elements); }));
}

Type value_type(Constant const& constant)
{
    return constant.isArray() ? Type::array(constant.size(), constant.base()) : Type::scalar(constant.base());
}

Constant make_constant(Type const& type, double fill)
{
    // `base()` throws for a tuple, so `filled` only meets scalars and arrays.
    switch (type.base()) {
    case type::Id::Logical: return filled<bool>(type, fill);
    case type::Id::Int32: return filled<std::int32_t>(type, fill);
    case type::Id::Index: return filled<std::uint64_t>(type, fill);
    case type::Id::Real: break;
    }
    return filled<double>(type, fill);
}

std::string to_string(Constant const& constant)
{
    return with_elements(constant, [&](auto elements) {
        if (!constant.isArray())
            return element_text(elements[0]);

        ArraySize const& size = constant.size();
        std::size_t const columns = size.extentsFor(2)[1];
        std::string text = "[";
        // Walks row by row while the storage is column-major. With 3 columns and 2 rows, i = 4 is
        // row 1, column 1, at linear position 1 + 1*2 = 3. An empty array skips the loop, so there
        // is no division by a column count of 0.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            std::size_t const row = i / columns;
            std::size_t const column = i % columns;
            text += i == 0 ? "" : column == 0 ? "; " : ", ";
            text += element_text(elements[row + column * size.m()]);
        }
        text += ']';
        // The brackets alone cannot show the size of an empty array, or of one whose column count
        // here differs from `n()`; those are wrapped in `reshape` with the size written out.
        bool const showsItsSize = !elements.empty() && columns == size.n();
        return showsItsSize ? text : "reshape(" + text + ", " + to_string(size) + ')';
    });
}

std::ostream& operator<<(std::ostream& out, Constant const& constant)
{
    return out << to_string(constant);
}

} // namespace lang::core
