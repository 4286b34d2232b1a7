#pragma once

#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {

/// Rewrites expressions so that their uses of some values name others. The table may grow between
/// rewrites; each rewrite sees it as it then stands.
class Redirection {
public:
    /// `uses` are the kinds of `valueUses` to redirect. Values of subsystems never are.
    explicit Redirection(KindSet uses = Kind::Reference);

    void add(ValuePath const& from, ValuePath const& to);
    Expression operator()(Expression const& e);

private:
    Expression redirect(Expression const& use);
    void forgetResults();

    KindSet mUses;
    HashMap<ValuePath, ValuePath> mTargets;
    HashSet<ValuePath> mPassedOver; // by results that the rewriter may remember
    std::optional<Rewriter> mRewriter;
};

} // namespace mf::core
