#pragma once

// The memo tables of analyses that compute something for each node or each value. All make room on
// the stack before they compute, so a recursion that passes through them can go to any depth, and
// `compute` may use the table again.

#include "mfxform/platform/expr/Expression.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"

#include <limits>
#include <vector>

namespace mf::core {

/// Keys a table by node, not by structure. The key keeps its node alive, so an address is never
/// mistaken for that of an earlier node.
struct NodeHash {
    std::size_t operator()(Expression const& e) const
    {
        return qvf::hash_mix(reinterpret_cast<std::uintptr_t>(e.address()));
    }
};

struct SameNode {
    bool operator()(Expression const& a, Expression const& b) const { return a.isSameNode(b); }
};

template <class T>
using NodeMap = tsl::robin_map<Expression, T, NodeHash, SameNode>;

using NodeSet = tsl::robin_set<Expression, NodeHash, SameNode>;

/// One result for each node that has operands. A leaf is computed each time: where that means
/// following a reference, use a DefinitionMemo.
template <class T>
class NodeMemo {
public:
    template <class Compute>
    T operator()(Expression const& e, Compute&& compute)
    {
        if (e.operands().empty())
            return compute();
        if (auto const found = mResults.find(e); found != mResults.end())
            return found->second;
        T result = qvf::with_stack_room(compute);
        mResults.emplace(e, result);
        return result;
    }

    /// The same, but small nodes are computed each time. For a recursion without effects that asks
    /// about each operand once.
    template <class Compute>
    T ifLarge(Expression const& e, Compute&& compute)
    {
        return e.isSmall() ? compute() : (*this)(e, compute);
    }

    /// Likewise, and of the large nodes it remembers only those that have a second owner. That is
    /// enough unless the caller also asks about nodes inside those that it has asked about.
    template <class Compute>
    T ifShared(Expression const& e, Compute&& compute)
    {
        return e.isShared() && !e.isSmall() ? (*this)(e, compute) : T(qvf::with_stack_room(compute));
    }

    void clear() { mResults = {}; }

private:
    NodeMap<T> mResults;
};

/// A value is defined in terms of itself.
struct CyclicDefinition : qvf::Cloneable<CyclicDefinition, qvf::MessageException> {
    explicit CyclicDefinition(ValuePath const& path)
        : Cloneable(qvf::platform_message("CyclicDefinition", {to_user_string(path)}))
    {
    }
};

/// A reference names no value.
struct UndefinedValue : qvf::Cloneable<UndefinedValue, qvf::MessageException> {
    explicit UndefinedValue(GeneralValuePath const& path);
};

/// One result for each value path, or for each pair of a path and something else. It throws
/// CyclicDefinition when the computation for a key asks for that same key.
template <class T, class Key = ValuePath>
class DefinitionMemo {
public:
    template <class Compute>
    T operator()(Key const& key, Compute&& compute)
    {
        if (auto const [entry, isNew] = mResults.try_emplace(key); !isNew) {
            if (!entry->second)
                throw CyclicDefinition(pathOf(key));
            return *entry->second;
        }
        Pending pending{*this, key};
        T result = qvf::with_stack_room(compute);
        mResults[key].emplace(result);
        pending.isSettled = true;
        return result;
    }

    void forget(Key const& key) { mResults.erase(key); }
    void clear() { mResults = {}; }

private:
    /// Withdraws the in-progress mark of a computation that throws.
    struct Pending {
        DefinitionMemo& memo;
        Key key;
        bool isSettled = false;

        ~Pending()
        {
            if (!isSettled)
                memo.forget(key);
        }
    };

    static ValuePath const& pathOf(Key const& key)
    {
        if constexpr (std::is_same_v<Key, ValuePath>)
            return key;
        else
            return key.first;
    }

    HashMap<Key, std::optional<T>> mResults; // empty while in progress
};

/// The same for the values of one map, kept by their positions in it: a pass that has found a value's
/// position need not hash its path again, and one that goes through the values roughly in their order
/// reads this table roughly in order too. Positions are below the count given at construction, and the
/// map stays as it is while the memo is in use.
template <class T>
class PositionMemo {
public:
    explicit PositionMemo(std::size_t positions) : mSlots(positions, unknown) {}

    /// `path` is the one at `position`; it names the value in a CyclicDefinition.
    template <class Compute>
    T operator()(std::size_t position, ValuePath const& path, Compute&& compute)
    {
        if (mSlots[position] == inProgress)
            throw CyclicDefinition(path);
        if (mSlots[position] != unknown)
            return mResults[mSlots[position]];
        mSlots[position] = inProgress;
        Pending pending{mSlots[position]};
        T result = qvf::with_stack_room(compute);
        mResults.push_back(result);
        mSlots[position] = static_cast<std::uint32_t>(mResults.size() - 1);
        return result;
    }

private:
    static constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t inProgress = unknown - 1;

    /// Withdraws the in-progress mark of a computation that throws.
    struct Pending {
        std::uint32_t& slot;

        ~Pending()
        {
            if (slot == inProgress)
                slot = unknown;
        }
    };

    std::vector<std::uint32_t> mSlots; ///< for each position, the place of its result, or a mark
    std::vector<T> mResults;
};

} // namespace mf::core
