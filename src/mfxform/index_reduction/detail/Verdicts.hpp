#pragma once

#include "mfxform/platform/expr/Memo.hpp"

#include <algorithm>
#include <functional>

namespace mf::core::index_reduction {

/// A predicate on expressions, given by a rule, that judges each shared node and each definition once.
class Verdicts {
public:
    using Rule = std::function<bool(Expression const& e, Verdicts& recurse)>;

    explicit Verdicts(Rule rule) : mRule(std::move(rule)) {}

    bool operator()(Expression const& e)
    {
        return mNodes.ifShared(e, [&] { return mRule(e, *this); });
    }

    bool anyOperand(Expression const& e) { return std::ranges::any_of(e.operands(), std::ref(*this)); }
    bool allOperands(Expression const& e) { return std::ranges::all_of(e.operands(), std::ref(*this)); }

    /// The verdict on the expression that a path stands for, which is asked for only once.
    bool definition(ValuePath const& path, FunctionRef<Expression()> expression)
    {
        return mDefinitions(path, [&] { return (*this)(expression()); });
    }

private:
    Rule mRule;
    NodeMemo<bool> mNodes;
    DefinitionMemo<bool> mDefinitions;
};

} // namespace mf::core::index_reduction
