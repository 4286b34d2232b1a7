/*
 * Builds expression nodes whose payload the kernel handles without knowing its type. The typed
 * `make` pairs the payload's address with a table of functions that do know the type, and forwards
 * both to the untyped `make`. The overload without a payload goes the same way, with null for the
 * table and for the payload.
 */
#pragma once

// How nodes are laid out and allocated. Private to the expression kernel.

#include "mfxform/platform/expr/Expression.hpp"

namespace mf::core {
namespace detail {

/// What the kernel has to do with a payload whose type it does not know.
struct PayloadType {
    std::size_t size;
    void (*copy)(void const* from, void* to);
    void (*destroy)(void const* payload);
    std::size_t (*hash)(void const* payload);
    std::weak_ordering (*order)(void const* a, void const* b);
};

// One constant table per payload type. It is inline, so all translation units share one address
// for it.
template <class Payload>
inline constexpr PayloadType payloadTypeOf{
    sizeof(Payload),
    [](void const* from, void* to) { new (to) Payload(*static_cast<Payload const*>(from)); },
    [](void const* payload) { static_cast<Payload const*>(payload)->~Payload(); },
    [](void const* payload) { return qvf::Hash{}(*static_cast<Payload const*>(payload)); },
    [](void const* a, void const* b) -> std::weak_ordering {
        // The result must convert to weak_ordering, so a payload whose <=> gives a
        // partial_ordering, as a bare double's does, will not compile here.
        return *static_cast<Payload const*>(a) <=> *static_cast<Payload const*>(b);
    },
};

} // namespace detail

struct NodeStorage {
    static Expression make(Kind kind, ExpressionList operands)
    {
        return make(kind, TagKind{}, operands, nullptr, nullptr);
    }

    template <class Payload>
    static Expression make(Kind kind, ExpressionList operands, Payload const& payload, TagKind tagKind = {})
    {
        // A payload may not need stricter alignment than the node itself.
        static_assert(alignof(Payload) <= alignof(detail::Node));
        return make(kind, tagKind, operands, &detail::payloadTypeOf<Payload>, &payload);
    }

    static Expression make(Kind kind, TagKind tagKind, ExpressionList operands,
                           detail::PayloadType const* payloadType, void const* payload);

    static detail::Node const& node(Expression const& e) { return e.node(); }
    static void destroy(detail::Node const* node) noexcept;
};

} // namespace mf::core
