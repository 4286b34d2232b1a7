/*
 * Carries the NoImplicitAsserts tag across references and down to operands. One pair of walkers
 * collects the values reached from tagged expressions; a pair of rewriters then tags the operands
 * of the chosen kinds, first under the tags in the system's parts and then in the definitions of
 * the collected values.
 */
#include "mfxform/frame/ExemptValues.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

#include <algorithm>

namespace mf::core {

HashSet<ValuePath> exempt_values(System const& system)
{
    HashSet<ValuePath> paths;
    // The insertion is also the visited test: a definition is walked only when its path is new, so
    // shared definitions are not walked again.
    Walker underTag(Kind::Reference, [&](Expression const& reference, Walker& recurse) {
        Value const& value = system.values().at(reference.path());
        if (value.is<Intermediate, DerivedParameter>() && paths.insert(reference.path()).second)
            recurse(*value.definition());
    });
    Walker findTags(TagKind::NoImplicitAsserts, [&](Expression const& tag, Walker&) { underTag(tag); });
    for_each_expression(system, findTags);
    return paths;
}

System with_exempt_operands(System const& system, KindSet kinds, Parts parts)
{
    // Where the parts hold no tag over such a node, the search of all values for exempt ones is spared.
    std::optional<HashSet<ValuePath>> found;
    auto const exempt = [&]() -> HashSet<ValuePath> const& {
        if (!found)
            found = exempt_values(system);
        return *found;
    };
    Rewriter tagOperands(kinds, [&](Expression const& e, Rewriter& recurse) {
        return map_operands(e, [&](Expression const& operand) {
            // A reference can bring in checks only through an exempt definition, and a leaf
            // without operands has nothing to check, so both other cases stay bare.
            bool const canImplyChecks =
                operand.asPath() ? exempt().contains(operand.path()) : !operand.operands().empty();
            return canImplyChecks ? Tag(recurse(operand), NoImplicitAsserts()) : operand;
        });
    });
    Rewriter findTags(TagKind::NoImplicitAsserts,
                      [&](Expression const& tag, Rewriter&) { return tagOperands(tag); });

    System const tagged = mapSystem(system, findTags, parts);
    // An exempt value is rewritten whole, but only one that holds such a node can change.
    auto const holdsKinds = [&](auto const& entry) { return entry.second.contains(kinds); };
    // The cheap tests come first, because exempt() may have to search the whole system.
    if (!includes(parts, Parts::Values) || std::ranges::none_of(system.values(), holdsKinds) ||
        exempt().empty())
        return tagged;
    return tagged.withValues(transformValues(tagged.values(), [&](ValuePath const& path, Value const& value) {
        // The rewrite starts from the original value, not from the one in `tagged`, whose operands
        // under inner tags would otherwise be tagged twice.
        return exempt().contains(path) ? mapValue(system.values().at(path), tagOperands) : value;
    }));
}

} // namespace mf::core
