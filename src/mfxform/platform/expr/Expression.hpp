#pragma once

#include "mfxform/platform/expr/GeneralValuePath.hpp"
#include "mfxform/platform/expr/Kind.hpp"

#include <sys/single_threaded.h>

#include <atomic>
#include <new>
#include <span>

namespace mf::core {

class Expression;

namespace detail {

struct PayloadType;

inline constexpr std::uint8_t largeTree = 32;

/// The fixed part of a node. One allocation holds the operands, then this, then the payload.
struct Node {
    mutable std::uint32_t references;
    std::uint32_t operandCount;
    Kind kind;
    TagKind tagKind;
    std::uint8_t treeSize; // its nodes when written out, up to `largeTree`
    std::uint32_t hash;
    KindSet kindsBelow; // the node's own included
    PayloadType const* payloadType;

    template <class Payload>
    Payload const& payload() const
    {
        return *std::launder(reinterpret_cast<Payload const*>(this + 1));
    }
};

Node const& default_node();
void destroy(Node const* node) noexcept;

} // namespace detail

/// An immutable, shared expression: a node of one of 37 kinds over its operands.
///
/// Equality, hash and order are structural, tags included, and cost no more than the number of
/// distinct nodes. Nothing is folded or typed on construction: x - 0 stays. Expressions may be of
/// any depth. Nodes.hpp has the kinds, Algebra.hpp the operators, Traversal.hpp walks and rewrites.
class Expression {
public:
    /// The real constant 0, as is an expression that was moved from.
    Expression() = default;

    Expression(Constant constant);
    Expression(ValuePath path);
    Expression(SubsystemValuePath path);
    explicit Expression(GeneralValuePath const& path);

    /// Both give a real constant, so that `2 * x` reads as it should.
    template <class Number>
    requires std::same_as<Number, double> || std::same_as<Number, int> Expression(Number number)
        : Expression(Constant(static_cast<double>(number)))
    {
    }

    Expression(Expression const& other) noexcept : mNode(other.mNode) { retain(); }
    Expression(Expression&& other) noexcept : mNode(std::exchange(other.mNode, nullptr)) {}

    Expression& operator=(Expression other) noexcept
    {
        std::swap(mNode, other.mNode);
        return *this;
    }

    ~Expression()
    {
        if (release())
            detail::destroy(mNode);
    }

    Kind id() const { return node().kind; }

    /// Whether this very node is of one of the kinds. A Dot, which is a leaf, is also of the sets that
    /// tell its level and its owner.
    bool is(KindSet kinds) const
    {
        if (id() == Kind::Dot)
            return contains(kinds);
        return kinds.overlaps(id() == Kind::Tag ? KindSet(node().tagKind) : KindSet(id()));
    }
    bool is(op::Id op) const { return id() == Kind::Op && payload<op::Id>() == op; }

    /// Whether this node or any below it is of one of the kinds. O(1); it follows no reference.
    bool contains(KindSet kinds) const { return node().kindsBelow.overlaps(kinds); }

    /// The node as one of the classes of Nodes.hpp; throws qvf::BadGet if it is of another kind.
    template <class NodeClass>
    NodeClass get() const
    {
        require(NodeClass::kind);
        return NodeClass(*this, View{});
    }

    /// The payload of a constant or a reference; these throw qvf::BadGet for another kind.
    Constant const& constant() const { return require(Kind::Constant), payload<Constant>(); }
    ValuePath const& path() const { return require(Kind::Reference), payload<ValuePath>(); }

    SubsystemValuePath const& subsystemPath() const
    {
        return require(Kind::SubsystemReference), payload<SubsystemValuePath>();
    }

    /// Null for another kind.
    Constant const* asConstant() const { return id() == Kind::Constant ? &payload<Constant>() : nullptr; }
    ValuePath const* asPath() const { return id() == Kind::Reference ? &payload<ValuePath>() : nullptr; }

    /// The kinds of this node and of all below it.
    KindSet kinds() const { return node().kindsBelow; }

    /// Asks the processor for the node, with its last operands and the start of its payload.
    void prefetch() const
    {
        auto const address = reinterpret_cast<std::uintptr_t>(mNode);
        __builtin_prefetch(reinterpret_cast<void const*>(address - 2 * sizeof(Expression)));
        __builtin_prefetch(reinterpret_cast<void const*>(address + sizeof(detail::Node) + sizeof(void*)));
    }

    /// Every place in the node where a reference can stand, in the order that Nodes.hpp gives.
    std::span<Expression const> operands() const
    {
        detail::Node const& self = node();
        return {reinterpret_cast<Expression const*>(&self) - self.operandCount, self.operandCount};
    }

    Expression const& operand(std::size_t i) const { return operands()[i]; }

    /// Whether the two are one node, not merely equal.
    bool isSameNode(Expression const& other) const { return &node() == &other.node(); }

    /// For memo tables only: neither may decide a result.
    void const* address() const { return &node(); }
    bool isShared() const { return std::atomic_ref(node().references).load(std::memory_order_relaxed) > 1; }

    /// Whether it has few nodes even when written out as a tree, and no call or array constant among
    /// them. Going through it again costs less than a miss in a table that spans a large system.
    bool isSmall() const { return node().treeSize < detail::largeTree; }

    friend bool operator==(Expression const& a, Expression const& b)
    {
        return a.isSameNode(b) || (hash_value(a) == hash_value(b) && std::is_eq(a <=> b));
    }

    /// By kind, then payload, then operands from the left. Not a comparison of values: see `lt`.
    friend std::weak_ordering operator<=>(Expression const& a, Expression const& b);

    friend std::size_t hash_value(Expression const& e) { return e.node().hash; }

protected:
    /// Selects the constructor by which `get` views a node as its class.
    class View {
        friend Expression;
        View() = default;
    };

    template <class Payload>
    Payload const& payload() const
    {
        return node().payload<Payload>();
    }

private:
    friend struct NodeStorage;

    explicit Expression(detail::Node const* adopted) : mNode(adopted) {}

    detail::Node const& node() const { return mNode ? *mNode : detail::default_node(); }

    void require(Kind kind) const
    {
        if (id() != kind)
            throwBadGet(kind);
    }

    [[noreturn]] static void throwBadGet(Kind expected);

    // Counting is atomic only once the process has a second thread.
    void retain() const noexcept
    {
        if (!mNode)
            return;
        if (__libc_single_threaded)
            ++mNode->references;
        else
            std::atomic_ref(mNode->references).fetch_add(1, std::memory_order_relaxed);
    }

    /// Tells whether that was the last reference.
    bool release() const noexcept
    {
        if (!mNode)
            return false;
        if (__libc_single_threaded)
            return --mNode->references == 0;
        return std::atomic_ref(mNode->references).fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    detail::Node const* mNode = nullptr;
};

using Expressions = std::vector<Expression>;

/// A parameter that takes expressions in braces, in a vector or in a span, without copying them.
class ExpressionList : public std::span<Expression const> {
public:
    ExpressionList(std::span<Expression const> list) : span(list) {}
    ExpressionList(std::initializer_list<Expression> list) : span(list.begin(), list.size()) {}
    ExpressionList(Expressions const& list) : span(list) {}
    ExpressionList(Vector<Expression> const& list) : span(list.data(), list.size()) {}
};

inline std::span<Expression const> operands(Expression const& e)
{
    return e.operands();
}

/// The node `e` over other operands, its payload kept; `e` itself if they are its own.
Expression operands(Expression const& e, ExpressionList replacements);

inline Order compare(Expression const& a, Expression const& b)
{
    return lang::core::to_order(a <=> b);
}

inline Expression to_expression(GeneralValuePath const& path)
{
    return Expression(path);
}

/// Prints ordinary infix text; see Output.hpp.
std::ostream& operator<<(std::ostream& out, Expression const& e);

} // namespace mf::core
