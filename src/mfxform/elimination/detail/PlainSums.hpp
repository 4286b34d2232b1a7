#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::elimination {

/// A number plus multiples of different variables. All its numbers are finite.
struct PlainSum {
    struct Term {
        /// The position of a value in its map; the position behind the last stands for the time.
        std::size_t variable;
        double coefficient;
    };

    std::vector<Term> terms;
    double constant = 0;
};

/// Reads the coefficients of the equations that make up most of a network: signs, sums and numeric
/// multiples of the time, and of continuous variables and inputs that are real scalars.
///
/// It is a short cut. Splitting and differentiating give the same numbers, at several look-ups in large
/// tables for each reference where this needs one; whatever it declines goes that way.
class PlainSumReader {
public:
    PlainSumReader(ValueMap values, ExpressionType const& types);

    /// Null if it declines. The sum is good until the next call.
    PlainSum const* operator()(Expression const& e);

private:
    /// These append the terms of an expression, and give its constant.
    std::optional<double> read(Expression const& e, std::size_t depth);
    std::optional<double> readReference(ValuePath const& path);
    std::optional<double> readVariable(std::size_t variable);
    std::optional<double> readOperation(Expression const& e, std::size_t depth);

    std::span<PlainSum::Term> termsFrom(std::size_t first) { return std::span(mSum.terms).subspan(first); }

    ValueMap mValues;
    std::vector<bool> mIsVariable;
    std::vector<bool> mIsInSum;
    PlainSum mSum;
    std::size_t mNodesRead = 0;
};

} // namespace mf::core::elimination
