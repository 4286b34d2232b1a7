#pragma once

#include "mfxform/platform/expr/Expression.hpp"

namespace mf::core {

/// An inline function. It is closed: its body refers to its `ids` and to no value of a system, so
/// no walk of a system enters it.
class Function {
public:
    /// `partialDerivatives` follow the ids. Where one is missing, the body is differentiated.
    Function(Vector<ValuePath> ids, Expression value, Vector<Expression> partialDerivatives = {})
        : mIds(std::move(ids)), mValue(std::move(value)), mPartialDerivatives(std::move(partialDerivatives))
    {
    }

    Vector<ValuePath> const& ids() const { return mIds; }
    Expression const& value() const { return mValue; }
    Vector<Expression> const& partialDerivatives() const { return mPartialDerivatives; }

    friend std::weak_ordering operator<=>(Function const&, Function const&) = default;
    friend std::size_t hash_value(Function const& function) { return hash_value(function.mValue); }

private:
    Vector<ValuePath> mIds;
    Expression mValue;
    Vector<Expression> mPartialDerivatives;
};

} // namespace mf::core
