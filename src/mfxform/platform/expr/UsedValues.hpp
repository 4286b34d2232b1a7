#pragma once

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/foundation/SequenceMap.hpp"

#include <functional>

namespace mf::core {

/// The values that UsedValues has found, in the order of their discovery. It also remembers where
/// the search has been, so that all roots which share a set cost one pass together.
class UsedSet {
public:
    GeneralValuePath const* begin() const { return mSelected.begin(); }
    GeneralValuePath const* end() const { return mSelected.end(); }
    std::size_t size() const { return mSelected.size(); }
    bool empty() const { return mSelected.empty(); }
    bool contains(GeneralValuePath const& path) const { return mSelected.contains(path); }

private:
    friend class UsedValues;

    qvf::SequenceSet<GeneralValuePath> mSelected;
    HashSet<GeneralValuePath> mRejected;
    NodeSet mSearched;
};

/// Finds the values that an expression uses: references, the variable of a Dot, and the input of a
/// TransferFunction.
///
/// The propagator is called once for each value found, to search on through its expressions; without
/// one the search stays in the expression. The selector decides what is reported, not what is
/// followed. Cycles are no trouble. system/Propagators.hpp has the usual ones of both.
class UsedValues {
public:
    using Propagator = std::function<void(UsedValues const&, GeneralValuePath const&, UsedSet&)>;
    using Selector = std::function<bool(GeneralValuePath const&)>;

    UsedValues() = default;
    explicit UsedValues(Propagator propagator, Selector selector = {})
        : mPropagator(std::move(propagator)), mSelector(std::move(selector))
    {
    }

    void propagator(Propagator propagator) { mPropagator = std::move(propagator); }
    void selector(Selector selector) { mSelector = std::move(selector); }

    void operator()(Expression const& e, UsedSet& used) const;
    UsedSet operator()(Expression const& e) const;

    /// Adds a value, and what it leads to, as a reference to it would.
    void add(GeneralValuePath const& path, UsedSet& used) const;

    /// The same search, for many roots that each have a set of their own. It remembers what lies behind
    /// the values that are not selected, and so goes down a chain of definitions only once. Needs both
    /// hooks, and their answers must not change. Copies share the memo.
    UsedValues withShortcuts() const;

    /// What the expression itself names.
    static UsedSet topLevelValues(Expression const& e) { return UsedValues()(e); }

private:
    Propagator mPropagator;
    Selector mSelector;
};

} // namespace mf::core
