/*
 * Reads, adds and removes the tags around expressions. Questions about the top go through
 * `find_top_tag`, which follows the chain of tags down to the first that fits; `strip_tags` and
 * `deep_origin` use the traversals to reach tags at any depth. The origin readers build on each
 * other, with `reportable_origin` trying the top before it searches inside.
 */
#include "mfxform/platform/expr/Tags.hpp"

#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

/// The outermost tag of this kind among the tags at the top, or the node under them all.
Expression const& find_top_tag(Expression const& e, KindSet kind)
{
    // The result refers into `e`, so `e` has to outlive it.
    Expression const* node = &e;
    while (node->is(Kind::Tag) && !node->is(kind))
        node = &node->operand(0);
    return *node;
}

Origin const& origin_of_tag(Expression const& tag)
{
    return tag.get<Tag>().data().get<Origin>();
}

} // namespace

Expression drop_tag(Expression const& tag, Rewriter& recurse)
{
    // Goes on below the tag, as another tag to drop may follow directly.
    return recurse(tag.get<Tag>().in());
}

Expression strip_tags(Expression const& e, KindSet kinds)
{
    return rewrite(e, kinds, drop_tag);
}

Expression const& pop_tags(Expression const& e)
{
    // No tag matches the empty set, so the search passes them all.
    return find_top_tag(e, {});
}

Expression with_origin(Expression const& e, OptionalOrigin const& origin)
{
    return origin ? Tag(e, *origin) : e;
}

OptionalOrigin top_origin(Expression const& e)
{
    Expression const& tag = find_top_tag(e, TagKind::Origin);
    // Without an origin tag the search ends at an untagged node, which has no data to read.
    return tag.is(Kind::Tag) ? OptionalOrigin(origin_of_tag(tag)) : std::nullopt;
}

OriginSet shallow_origin(Expression const& e)
{
    OriginSet origins;
    for (Expression const* node = &e; node->is(Kind::Tag); node = &node->operand(0))
        if (node->is(TagKind::Origin))
            origins.insert(origin_of_tag(*node));
    return origins;
}

OriginSet deep_origin(Expression const& e)
{
    OriginSet origins;
    for_each_node(e, TagKind::Origin, [&](Expression const& tag) { origins.insert(origin_of_tag(tag)); });
    return origins;
}

OptionalOrigin reportable_origin(Expression const& e)
{
    if (OptionalOrigin const top = top_origin(e))
        return top;
    OriginSet const inside = deep_origin(e);
    return inside.empty() ? std::nullopt : OptionalOrigin(*inside.begin());
}

std::optional<OriginStack> origin_stack(Expression const& e)
{
    Expression const* node = &find_top_tag(e, TagKind::OriginStack);
    // The predicate is the last operand, and may itself be an Or under tags.
    while (node->is(op::Id::Or))
        node = &find_top_tag(node->operands().back(), TagKind::OriginStack);
    if (!node->is(Kind::Tag))
        return std::nullopt;
    return node->get<Tag>().data().get<OriginStack>();
}

} // namespace mf::core
