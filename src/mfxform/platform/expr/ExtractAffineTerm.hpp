#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core {

/// Splits an expression into three parts whose sum it is, by two tests: which expressions are
/// coefficients, and which are terms. With constants and Dots, dot(x) + x - u - 3 gives -3, dot(x)
/// and x - u.
///
/// - An empty part is absent, never a zero. A present part has the shape of the whole, and each
///   summand keeps all tags that stood above it.
/// - The split goes all the way down, also where there is no term: (x + 3)/2 has the constant part
///   3/2. It sees through tags, signs, sums, products, division by a coefficient, the matrix product,
///   indexing by coefficients, Concatenate, Reshape, Repmat, ToArray, the sum of an array, conversion
///   to real, the main expression of an Assertion, and a conditional on a coefficient. The asserts of
///   an Assertion stay on the last of its parts.
/// - The term test is asked about every Dot reached, also those that end in the remainder, so a
///   caller may collect paths with it.
///
/// The cost is linear in the number of distinct nodes. The plain form follows no reference and
/// remembers nothing between calls, so its tests may change their minds; `system_extractor` makes
/// one that looks through intermediates.
class ExtractAffineTerm {
public:
    using Test = std::function<bool(Expression const&)>;

    struct Output {
        /// The summands that the coefficient test accepts. An expression that it accepts as a whole
        /// comes here unchanged, whatever its type.
        std::optional<Expression> constantPart;
        /// The sum of coefficient times term. Like terms are not merged, and terms stand verbatim.
        std::optional<Expression> affinePart;
        /// All other summands, also those that hold no term but are no coefficients.
        std::optional<Expression> remainder;
    };

    /// How the split passes through values that merely name an expression.
    struct Definitions {
        /// The expression that a path stands for, or null.
        std::function<Expression const*(ValuePath const&)> find;
        /// Gives a name to a piece of a definition.
        std::function<ValuePath(Expression const& piece, ValuePath const& whole)> park;
    };

    ExtractAffineTerm(ExpressionType types, Test isCoefficient, Test isTerm);

    /// This form splits each definition and each shared node once for all calls; copies share that
    /// memo. With empty `definitions` it follows no reference.
    ExtractAffineTerm(ExpressionType types, Test isCoefficient, Test isTerm, Definitions definitions);

    Output operator()(Expression const& e) const;

    /// An absent expression has no parts.
    template <std::same_as<std::optional<Expression>> Optional>
    Output operator()(Optional const& e) const
    {
        return e ? (*this)(*e) : Output{};
    }

private:
    class Splitter;

    std::shared_ptr<Splitter> mSplitter;
};

} // namespace mf::core
