#pragma once

#include "mfxform/platform/expr/LowerTimeDerivative.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// Replaces the Dot of an intermediate by the time derivative of its definition, until only the Dots
/// of other values, and of the values of subsystems, are left.
///
/// Each (path, level) is expanded once and then shared, so keep one object for a whole system. Throws
/// what the lowering throws.
class ExpandIntermediateDots {
public:
    ExpandIntermediateDots(ValueLookup values, LowerTimeDerivative lower);

    Expression operator()(Expression const& e) { return mRewriter(e); }
    KindSet handled() const { return mRewriter.handled(); }

private:
    Expression expand(Dot const& dot);

    ValueLookup mValues;
    LowerTimeDerivative mLower;
    DefinitionMemo<Expression, std::pair<ValuePath, std::size_t>> mExpansions;
    Rewriter mRewriter;
};

} // namespace mf::core
