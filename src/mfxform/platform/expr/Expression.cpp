/*
 * Implements expressions as immutable, reference-counted nodes, each in one block of memory: the
 * operands, then the Node, then its payload. NodeStorage::make builds each node and sums up its
 * operands in it, as a hash, a kind mask and a capped tree size, so these need no walk later.
 * Comparison walks two trees with a memo for shared parts, and order_prefix packs the start of
 * that order into a few words. Destruction works through a list threaded through the dead nodes
 * themselves.
 */
#include "mfxform/platform/expr/Expression.hpp"

#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/expr/OrderPrefix.hpp"
#include "mfxform/platform/expr/detail/NodeMemory.hpp"
#include "mfxform/platform/expr/detail/NodeStorage.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace mf::core {

using detail::Node;

namespace {

Expression* first_operand(Node const* node)
{
    // The operands end where the node begins, so this is also the start of the allocated block.
    return reinterpret_cast<Expression*>(const_cast<Node*>(node)) - node->operandCount;
}

/// The nodes that are dead but not yet freed. The list runs through their kind masks, which nobody
/// reads any more, so that destruction needs neither stack nor heap.
class DeadNodes {
public:
    void push(Node const* node)
    {
        // Overwrites the kind mask with the old head of the list, so a node may be pushed only
        // once its last reference is gone.
        std::memcpy(link(node), &mFirst, sizeof(KindSet));
        mFirst = node;
    }

    Node const* pop()
    {
        Node const* node = mFirst;
        // Takes the link out now, as the caller frees the node before it pops the next.
        if (node)
            std::memcpy(&mFirst, link(node), sizeof(KindSet));
        return node;
    }

private:
    static_assert(sizeof(KindSet) == sizeof(void*));

    static void* link(Node const* node) { return &const_cast<Node*>(node)->kindsBelow; }

    Node const* mFirst = nullptr;
};

// Compares kinds and payloads first and operands from left to right after that. One object serves
// one top-level comparison: the counter and the table run through the whole recursion, and the
// addresses in the table mean something only while both trees are alive.
class StructuralOrder {
public:
    std::weak_ordering operator()(Expression const& a, Expression const& b)
    {
        // Spares the walk through a subtree that both sides share.
        if (a.isSameNode(b))
            return std::weak_ordering::equivalent;
        if (auto const order = ofHeads(NodeStorage::node(a), NodeStorage::node(b)); std::is_neq(order))
            return order;

        // The first difference ends the comparison, so a pair that comes round again was equal.
        bool const mayRecur = !a.operands().empty() && (a.isShared() || b.isShared());
        // The first 32 such pairs are only counted; from the 33rd on they are recorded. Without
        // the table, a chain of n sums that each add the previous one to itself could take about
        // 2^n visits when compared with a separately built equal chain.
        if (mayRecur && ++mSharedPairs > pairsWithoutMemo && !mSeen.insert({number(a), number(b)}).second)
            return std::weak_ordering::equivalent;

        // The recursion goes as deep as the trees do.
        return qvf::with_stack_room([&] {
            auto const x = a.operands();
            auto const y = b.operands();
            // Passed by reference because the algorithm takes its comparison by value: a copy
            // would count and remember pairs on its own, and the memo would be lost between
            // levels.
            return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end(),
                                                          std::ref(*this));
        });
    }

private:
    /// Most comparisons are over before a table would pay.
    static constexpr std::size_t pairsWithoutMemo = 32;

    static std::uintptr_t number(Expression const& e)
    {
        return reinterpret_cast<std::uintptr_t>(e.address());
    }

    static std::weak_ordering ofHeads(Node const& a, Node const& b)
    {
        // Nodes of one kind without a payload have equal heads, and the kinds then compare as
        // equal.
        if (a.kind != b.kind || !a.payloadType)
            return a.kind <=> b.kind;
        // The payload lies directly behind its node.
        return a.payloadType->order(&a + 1, &b + 1);
    }

    std::size_t mSharedPairs = 0;
    HashSet<std::pair<std::uintptr_t, std::uintptr_t>> mSeen;
};

/// Writes an expression in preorder, each node as its head, its operands and an end mark, in words that
/// order as the heads do. Such sequences compare as the trees: the end mark is below every head, so of
/// two nodes whose operands agree as far as both go, the one with fewer comes first. A head that no
/// words describe exactly is written in part, and ends the key.
class OrderPrefixWriter {
public:
    OrderPrefix operator()(Expression const& e)
    {
        // The result only says whether writing could go on. Words that were not reached stay 0.
        write(e);
        return mKey;
    }

private:
    static constexpr std::uint64_t endMark = 0;
    static constexpr std::size_t bytesPerWord = sizeof(std::uint64_t) - 1;

    /// Whether there is room for more.
    bool write(Expression const& e)
    {
        // A false result passes up through every level, so nothing follows a head that was cut
        // short; words after it would be compared as if the heads had been equal.
        if (!head(e))
            return false;
        for (Expression const& operand : e.operands())
            if (!write(operand))
                return false;
        return put(endMark);
    }

    bool head(Expression const& e)
    {
        Node const& node = NodeStorage::node(e);
        // The kind takes the top byte, raised by one so that even the first kind, Constant, lies
        // above the end mark: it gives 1 << 56. The low bits are free for an operator or a
        // constant's ID.
        std::uint64_t const kind = (std::uint64_t(node.kind) + 1) << 56;
        if (!node.payloadType)
            return put(kind);
        switch (node.kind) {
        case Kind::Op: return put(kind | std::uint64_t(node.payload<op::Id>()));
        case Kind::Constant: {
            Constant const& constant = node.payload<Constant>();
            // The kind of constant, scalar or array, comes first; arrays go on by size.
            return put(kind | constant.id()) && !constant.isArray() && put(scalar(constant));
        }
        case Kind::Reference: {
            // As paths order: by container, name and cell index, each text by its bytes.
            ValuePath const& path = node.payload<ValuePath>();
            std::optional<std::size_t> const& index = path.tail().index();
            std::uint64_t const highest = std::numeric_limits<std::uint64_t>::max();
            // No index gives 0, index 0 gives 1 and index 4 gives 5, so a path without an index
            // comes first. The cap keeps the addition from wrapping to 0; the two highest indices
            // then share one word, which is therefore inexact and ends the key.
            std::uint64_t const cell = index ? std::min<std::uint64_t>(*index, highest - 1) + 1 : 0;
            return put(kind) && text(path.head().view()) && text(path.tail().name()) && put(cell) &&
                   cell != highest;
        }
        // The payload is not written, so operands must not follow: they count only between nodes
        // whose payloads agree.
        default: put(kind); return false;
        }
    }

    /// Seven bytes of the text to a word, the first the most significant, and in the low byte how many
    /// are left, where more than seven count as eight. The text is exact once that is seven or fewer.
    bool text(std::string_view text)
    {
        for (std::size_t offset = 0;; offset += bytesPerWord) {
            // Cannot wrap, since the loop goes on only if more than seven bytes were left.
            std::size_t const left = text.size() - offset;
            std::uint64_t word = 0;
            // Short texts are padded with zero bytes, and the count tells padding from real zero
            // bytes. "R1" becomes its two bytes, five zeros and the count 2; a text of ten bytes
            // takes two words, with counts 8 and 3. The cast keeps bytes above 127 from being
            // extended with their sign.
            for (std::size_t k = 0; k < bytesPerWord; ++k)
                word = word << 8 | (k < left ? static_cast<unsigned char>(text[offset + k]) : 0U);
            if (!put(word << 8 | std::min(left, bytesPerWord + 1)))
                return false;
            if (left <= bytesPerWord)
                return true;
        }
    }

    /// Words in the order of constants: -0.0 as 0.0, and every NaN the same and last.
    static std::uint64_t scalar(Constant const& constant)
    {
        return std::visit(
            []<class T>(T const& value) -> std::uint64_t {
                if constexpr (std::is_same_v<T, double>) {
                    if (std::isnan(value))
                        return std::numeric_limits<std::uint64_t>::max();
                    auto const bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
                    // Negative numbers have all bits flipped, so that larger magnitudes come
                    // lower, and the others get the top bit set, which puts them above. For
                    // example, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes 0xBFF0000000000000.
                    // Infinity stays below the word for NaN.
                    return bits >> 63 ? ~bits : bits | std::uint64_t(1) << 63;
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    // Shifts the lowest value to 0, so -1 gives 2147483647 and 0 gives 2147483648.
                    // Widening first keeps the subtraction from overflowing.
                    return static_cast<std::uint64_t>(std::int64_t(value) -
                                                      std::numeric_limits<std::int32_t>::min());
                } else if constexpr (std::is_integral_v<T>) {
                    return static_cast<std::uint64_t>(value);
                } else {
                    return 0; // arrays are not written
                }
            },
            constant.value());
    }

    bool put(std::uint64_t word)
    {
        if (mSize == mKey.size())
            return false;
        mKey[mSize++] = word;
        // The word that fills the key is stored and still returns false, so writers stop there
        // without trying another.
        return mSize < mKey.size();
    }

    OrderPrefix mKey{};
    std::size_t mSize = 0;
};

void check_operand_count(Expression const& e, std::size_t count)
{
    // The node's present count is accepted as it stands. Other counts go by kind: an operator's
    // arity decides for Op, Concatenate and Join take any number but 0, and the rest throw.
    std::size_t const own = e.operands().size();
    if (count == own)
        return;
    if (e.is(Kind::Op))
        return check_arity(NodeStorage::node(e).payload<op::Id>(), count);
    if (!e.is(only(Kind::Concatenate, Kind::Join)))
        throw lang::core::InvalidExpressionsN(own, count);
    if (count == 0)
        throw lang::core::InvalidExpressions1();
}

/// Whether handling the node can take any time, however few its operands are.
bool hides_work(Kind kind, void const* payload)
{
    // A scalar is a single number, but an array's size does not show in its operand count.
    if (kind == Kind::Constant)
        return static_cast<Constant const*>(payload)->isArray();
    return only(Kind::FunctionCall, Kind::ExternalCall, Kind::Update, Kind::TransferFunction).overlaps(kind);
}

KindSet own_kinds(Kind kind, TagKind tagKind, void const* payload)
{
    // A tag is entered under its tag kind, not as Kind::Tag.
    if (kind == Kind::Tag)
        return tagKind;
    if (kind != Kind::Dot)
        return kind;
    // The payload must be a Dot::Payload here. A Dot of level 2 on a path that is not local gets
    // all three marks, and one of level 1 on a local path only the first.
    auto const& [path, level] = *static_cast<Dot::Payload const*>(payload);
    KindSet kinds = Kind::Dot;
    if (level > 1)
        kinds = kinds | KindSet::higherDot();
    if (!path.isLocal())
        kinds = kinds | KindSet::subsystemDot();
    return kinds;
}

} // namespace

Expression NodeStorage::make(Kind kind, TagKind tagKind, ExpressionList operands,
                             detail::PayloadType const* payloadType, void const* payload)
{
    std::size_t hash =
        qvf::hash_combine(static_cast<std::size_t>(kind), payloadType ? payloadType->hash(payload) : 0);
    KindSet kinds = own_kinds(kind, tagKind, payload);
    // Starting at the cap makes each node above this one count as large too. A shared operand is
    // counted once for each use, so this is the size of the tree, not the number of distinct
    // nodes.
    std::size_t treeSize = hides_work(kind, payload) ? detail::largeTree : 1;
    for (Expression const& operand : operands) {
        treeSize += operand.node().treeSize;
        hash = qvf::hash_combine(hash, hash_value(operand));
        kinds = kinds | operand.node().kindsBelow;
    }

    // NodeStorage::destroy works out the same sum to free the block, so the two must change
    // together.
    std::size_t const bytes = operands.size_bytes() + sizeof(Node) + (payloadType ? payloadType->size : 0);
    auto* const memory = static_cast<std::byte*>(detail::allocate_node(bytes));
    auto const count = static_cast<std::uint32_t>(operands.size());
    auto const cappedSize = static_cast<std::uint8_t>(std::min<std::size_t>(treeSize, detail::largeTree));
    // The count starts at 1, for the reference that the returned Expression takes over.
    Node* const node = new (memory + operands.size_bytes())
        Node{1, count, kind, tagKind, cappedSize, static_cast<std::uint32_t>(hash), kinds, payloadType};
    // The payload is copied before the operands, so if its copy throws, no operand has gained a
    // reference and freeing the raw block is enough.
    try {
        if (payloadType)
            payloadType->copy(payload, node + 1);
    } catch (...) {
        detail::free_node(memory, bytes);
        throw;
    }
    std::uninitialized_copy(operands.begin(), operands.end(), first_operand(node));
    return Expression(node);
}

void NodeStorage::destroy(Node const* node) noexcept
{
    DeadNodes dead;
    // Called with a node whose last reference is gone. An operand that loses its last reference
    // here waits in the list, so a chain of a million nodes is taken apart in this loop and not by
    // a million nested calls.
    for (; node; node = dead.pop()) {
        Expression* const operands = first_operand(node);
        // Operands are released before the block that holds them is freed, and those still used
        // elsewhere merely lose one reference.
        for (Expression const& operand : std::span(operands, node->operandCount))
            if (operand.release())
                dead.push(operand.mNode);
        std::size_t bytes = node->operandCount * sizeof(Expression) + sizeof(Node);
        if (node->payloadType) {
            bytes += node->payloadType->size;
            node->payloadType->destroy(node + 1);
        }
        detail::free_node(operands, bytes);
    }
}

void detail::destroy(Node const* node) noexcept
{
    NodeStorage::destroy(node);
}

Node const& detail::default_node()
{
    // Built on first use and never destroyed, so the node remains valid even while other static
    // objects are being destroyed.
    static Expression const& zero = *new Expression(0.0);
    return NodeStorage::node(zero);
}

Expression::Expression(Constant constant) : Expression(NodeStorage::make(Kind::Constant, {}, constant)) {}

Expression::Expression(ValuePath path) : Expression(NodeStorage::make(Kind::Reference, {}, path)) {}

Expression::Expression(SubsystemValuePath path)
    : Expression(NodeStorage::make(Kind::SubsystemReference, {}, path))
{
}

// Sorts a general path by its scope, so a local one becomes a Reference and never a
// SubsystemReference.
Expression::Expression(GeneralValuePath const& path)
    : Expression(path.isLocal() ? Expression(path.local()) : Expression(path.subsystem()))
{
}

void Expression::throwBadGet(Kind expected)
{
    throw qvf::BadGet("mf::core::" + std::string(name(expected)));
}

std::weak_ordering operator<=>(Expression const& a, Expression const& b)
{
    // A fresh object for each comparison, since a node address in an old memo could by now belong
    // to another node.
    return StructuralOrder{}(a, b);
}

OrderPrefix order_prefix(Expression const& e)
{
    // Keys that differ order as their expressions do. Equal keys settle nothing, as the difference
    // may lie past the end of the key, and then the full comparison must decide.
    return OrderPrefixWriter{}(e);
}

Expression operands(Expression const& e, ExpressionList replacements)
{
    auto const own = e.operands();
    // If each operand is the same node as before, the expression itself comes back, so callers can
    // detect a change with isSameNode and nothing is allocated.
    if (std::equal(own.begin(), own.end(), replacements.begin(), replacements.end(),
                   std::mem_fn(&Expression::isSameNode)))
        return e;
    // Must come before make, which takes any number of operands unchecked.
    check_operand_count(e, replacements.size());
    Node const& node = NodeStorage::node(e);
    // Kind, tag kind and a copy of the payload carry over, while hash, kind mask and size are
    // worked out anew.
    return NodeStorage::make(node.kind, node.tagKind, replacements, node.payloadType, &node + 1);
}

std::string_view name(Kind kind)
{
    static constexpr std::string_view names[] = {"Constant",
                                                 "Colon",
                                                 "Eye",
                                                 "UniformArray",
                                                 "Op",
                                                 "Accum",
                                                 "Extrema",
                                                 "Conditional",
                                                 "ArrayConditional",
                                                 "BlockIndex",
                                                 "ArrayIndex",
                                                 "ScalarIndex",
                                                 "Extract",
                                                 "Concatenate",
                                                 "Join",
                                                 "FunctionCall",
                                                 "Reshape",
                                                 "Repmat",
                                                 "Conversion",
                                                 "ToArray",
                                                 "Assertion",
                                                 "ExternalCall",
                                                 "Tag",
                                                 "Der",
                                                 "Integ",
                                                 "Delay",
                                                 "TransferFunction",
                                                 "Edge",
                                                 "Last",
                                                 "InitialEvent",
                                                 "Update",
                                                 "Sample",
                                                 "Reference",
                                                 "SubsystemReference",
                                                 "StartTime",
                                                 "Time",
                                                 "Dot"};
    // Checks only how many names there are; their order must be kept in step with Kind by hand.
    static_assert(std::size(names) == kindCount);
    return names[static_cast<std::size_t>(kind)];
}

} // namespace mf::core
