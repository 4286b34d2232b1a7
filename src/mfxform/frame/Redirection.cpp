/*
 * Redirects uses through a table of targets, with a rewriter that may remember results. Paths that
 * found no target are noted, so that adding one later discards the results that passed it over.
 */
#include "mfxform/frame/Redirection.hpp"

namespace mf::core {

Redirection::Redirection(KindSet uses) : mUses(uses)
{
    forgetResults();
}

void Redirection::add(ValuePath const& from, ValuePath const& to)
{
    mTargets.insert_or_assign(from, to);
    if (mPassedOver.count(from))
        forgetResults();
}

Expression Redirection::operator()(Expression const& e)
{
    return (*mRewriter)(e);
}

void Redirection::forgetResults()
{
    mPassedOver = {};
    // Operands are rewritten first, so redirect sees a use whose inner uses are already done.
    mRewriter.emplace(
        mUses, [this](Expression const& use, Rewriter& recurse) { return redirect(recurse.operands(use)); });
}

Expression Redirection::redirect(Expression const& use)
{
    GeneralValuePath const used = used_path(use);
    if (!used.isLocal())
        return use;
    auto const target = mTargets.find(used.local());
    if (target == mTargets.end()) {
        mPassedOver.insert(used.local());
        return use;
    }

    if (use.is(Kind::Dot))
        return Dot(target->second, use.get<Dot>().level());
    if (use.is(Kind::TransferFunction)) {
        auto const response = use.get<TransferFunction>();
        return TransferFunction(target->second, response.real(), response.imag(), response.tau());
    }
    // The target is not looked up again: with a to b and b to c, a use of a becomes b.
    return target->second;
}

} // namespace mf::core
