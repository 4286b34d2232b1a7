#pragma once

#include "mfxform/platform/lang/Type.hpp"

#include <concepts>
#include <variant>

namespace lang::core {

template <class T>
concept Element = std::same_as<T, bool> || std::same_as<T, std::int32_t> || std::same_as<T, std::uint64_t> ||
    std::same_as<T, double>;

/// Throws a MessageException unless an array of this size has `count` elements.
void require_element_count(ArraySize const& size, std::size_t count);

/// An immutable column-major array. Copies and reshaped forms share the elements.
template <Element T>
class Array {
public:
    using value_type = T;

    /// The array whose element at each linear position `i` is `element(i)`.
    template <std::invocable<std::size_t> Generator>
    Array(ArraySize size, Generator element)
    {
        std::shared_ptr<T[]> elements(new T[size.numElements()]);
        for (std::size_t i = 0; i < size.numElements(); ++i)
            elements[i] = element(i);
        mBody = std::make_shared<Body>(Body{std::move(size), std::move(elements)});
    }

    Array(ArraySize const& size, std::vector<T> const& elements)
        : Array((require_element_count(size, elements.size()), size),
                [&](std::size_t i) { return elements[i]; })
    {
    }

    ArraySize const& size() const { return mBody->size; }
    std::size_t numElements() const { return size().numElements(); }
    T const* begin() const { return mBody->elements.get(); }
    T const* end() const { return begin() + numElements(); }
    T operator[](std::size_t position) const { return begin()[position]; }

    Array reshaped(ArraySize size) const
    {
        require_element_count(size, numElements());
        Array array = *this;
        array.mBody = std::make_shared<Body>(Body{std::move(size), mBody->elements});
        return array;
    }

private:
    struct Body {
        ArraySize size;
        std::shared_ptr<T const[]> elements;
    };

    std::shared_ptr<Body const> mBody;
};

/// A scalar or an array of logicals, integers, indices or reals.
///
/// Equality tells kinds and shapes apart; -0.0 equals 0.0 and NaN equals NaN. Hash and order agree
/// with it.
class Constant {
public:
    using Variant = std::variant<bool, std::int32_t, std::uint64_t, double, Array<bool>, Array<std::int32_t>,
                                 Array<std::uint64_t>, Array<double>>;

    /// The real scalar 0.
    Constant() : mValue(0.0) {}

    template <Element T>
    explicit Constant(T scalar) : mValue(scalar)
    {
    }

    template <Element T>
    Constant(Array<T> array) : mValue(std::move(array))
    {
    }

    Variant const& value() const { return mValue; }
    std::size_t id() const { return mValue.index(); }

    template <class T>
    bool is() const
    {
        return std::holds_alternative<T>(mValue);
    }

    /// Null if the constant is no `T`.
    template <class T>
    T const* getIf() const
    {
        return std::get_if<T>(&mValue);
    }

    /// Throws qvf::BadGet if the constant is no `T`.
    template <class T>
    T const& get() const
    {
        if (!is<T>())
            throwBadGet();
        return *getIf<T>();
    }

    bool isArray() const { return id() >= scalarKinds; }
    type::Id base() const { return static_cast<type::Id>(id() % scalarKinds); }

    /// A scalar has the size 1x1 and is its own element 0.
    ArraySize const& size() const;
    std::size_t numElements() const { return size().numElements(); }

    /// The scalar at a linear position; throws a MessageException if there is none.
    Constant element(std::size_t position) const;

    /// The element at a linear position, of whatever kind, as a double.
    double real(std::size_t position = 0) const;

    /// Whether every element is this number (false is 0, true is 1).
    bool allEqual(double number) const;

    /// Whether no element is infinite or NaN.
    bool isFinite() const;

    /// The same elements as an array of this size.
    Constant reshaped(ArraySize const& size) const;

    friend std::weak_ordering operator<=>(Constant const& a, Constant const& b);
    friend bool operator==(Constant const& a, Constant const& b) { return std::is_eq(a <=> b); }

private:
    static constexpr std::size_t scalarKinds = 4;

    [[noreturn]] void throwBadGet() const;

    Variant mValue;
};

using Constants = std::vector<Constant>;

std::size_t hash_value(Constant const& constant);

Type value_type(Constant const& constant);

/// The constant of this type and shape whose elements are all `fill`: by default zero, or false.
Constant make_constant(Type const& type, double fill = 0);

/// "2.5", "true", "[1, 2; 3, 4]"
std::string to_string(Constant const& constant);
std::ostream& operator<<(std::ostream& out, Constant const& constant);

} // namespace lang::core
