#pragma once

// Sparse matrices of symbolic coefficients, in which ChainRule computes. Not for callers.

#include "mfxform/platform/expr/Expression.hpp"

namespace mf::core::detail {

/// A number times a real scalar expression, or the number alone. Linear models, which are most of
/// any network, are thus differentiated without building a node.
struct Coefficient {
    double number = 1;
    std::optional<Expression> symbol = {};

    Expression expression() const;
    bool isZero() const { return number == 0; }

    friend bool operator==(Coefficient const&, Coefficient const&) = default;
};

/// Zero times anything is zero.
Coefficient operator*(Coefficient const& a, Coefficient const& b);

/// An element of an expression, differentiated by an element of a variable.
struct Partial {
    std::uint32_t row;
    std::uint32_t variable; ///< its position among the selected ones
    std::uint32_t column;
    Coefficient value;

    auto place() const { return std::tuple(row, variable, column); }
};

using Partials = std::vector<Partial>;

/// The derivatives of all elements of an expression by all selected variables. Copies are O(1).
///
/// Merging at every node would make a nested sum of n variables, or a chain of n running totals, cost
/// n*n. So a wide linear combination is only noted, and is worked out once what is pending under it
/// outweighs its widest finished part. As with a vector that doubles, the total cost stays linear.
class Gradient {
public:
    struct Term;

    /// Depends on no variable.
    Gradient() = default;

    /// From partials in any order. Those of one place are added up, and stay if they cancel.
    Gradient(std::size_t rows, Partials partials);

    /// The sum of terms, each of which depends on some variable, and all with equally many rows.
    static Gradient combination(std::vector<Term> terms);

    explicit operator bool() const { return mBody != nullptr; }

    /// Only for one that depends on some variable.
    std::size_t rows() const;

    /// Whether it is worked out, and has but a few partials.
    bool isNarrow() const;

    /// By row, variable and column; each place once.
    std::span<Partial const> partials() const;
    std::span<Partial const> row(std::size_t row) const;

    /// The gradient of `count` rows, whose row i is this one's row `source(i)`, if it has one.
    Gradient gathered(std::size_t count, FunctionRef<std::size_t(std::size_t)> source) const;

    /// One row: the sum of all.
    Gradient summed() const;

    /// With `change` applied to a copy of each partial.
    Gradient mapped(FunctionRef<void(Partial&)> change) const;

private:
    struct Body;

    static void collect(Term const& term, Coefficient const& outer, Partials& out);

    std::shared_ptr<Body> mBody;
};

/// weight * gradient / divisor. Dividing, not multiplying by the reciprocal, keeps (49*x)/49 exact.
struct Gradient::Term {
    Gradient gradient;
    Coefficient weight = {};
    double divisor = 1;
};

} // namespace mf::core::detail
