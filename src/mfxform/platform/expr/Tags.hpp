#pragma once

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

class Rewriter;

/// The rule of `strip_tags`, for a Rewriter that serves many expressions.
Expression drop_tag(Expression const& tag, Rewriter& recurse);

/// The expression without the tags of these kinds, at any depth.
Expression strip_tags(Expression const& e, KindSet kinds = Kind::Tag);

/// The first node under the tags at the top.
Expression const& pop_tags(Expression const& e);

/// The expression under an origin tag, or as it is if there is no origin.
Expression with_origin(Expression const& e, OptionalOrigin const& origin);

/// The outermost origin among the tags at the top.
OptionalOrigin top_origin(Expression const& e);

/// All origins among the tags at the top.
OriginSet shallow_origin(Expression const& e);

/// The origins of all origin tags inside.
OriginSet deep_origin(Expression const& e);

/// The best place to point at: the top origin, else the least of all origins inside.
OptionalOrigin reportable_origin(Expression const& e);

/// The list of the outermost origin-stack tag: among the tags at the top or, in a guarded predicate
/// `!guard || predicate`, at the top of the predicate.
std::optional<OriginStack> origin_stack(Expression const& e);

} // namespace mf::core
