/*
 * Pushes the effect of a tag down to the values used beneath it. `extend_to_definitions` has one
 * Rewriter find the tags and hand each to a single ExemptUses, whose own Rewriter calls `use` at
 * the references; `use` rewrites the definition found there in the same way, so the work follows
 * the dependencies downwards. Definitions are read from the untouched `mOriginals`, while tagged
 * values and copies gather in `mValues`. That map replaces the system's values once the mapping is
 * done.
 */
#include "mfxform/asserts/detail/Exemptions.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/ImplicitAsserts.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core::exemptions {
namespace {

Expression exempt(Expression const& e, FpType reason = FpType::Exempt)
{
    return Tag(e, NoImplicitAsserts(reason));
}

/// "x", "x_nfp" and "x_nfp_3" all give "x_nfp", so that copies of copies do not pile up suffixes.
std::string stem_of_copy(std::string const& name)
{
    constexpr char suffix[] = "_nfp";
    std::size_t const last = name.find_last_not_of("0123456789");
    // An underscore must stand right before the trailing digits: "x_3" loses its number and gives
    // "x_nfp", while "x3" gives "x3_nfp".
    bool const isNumbered = last != std::string::npos && last + 1 < name.size() && name[last] == '_';
    std::string const unnumbered = isNumbered ? name.substr(0, last) : name;
    return unnumbered.ends_with(suffix) ? unnumbered : name + suffix;
}

/// Rewrites what stands under the tags, and marks and copies the values that it finds there.
class ExemptUses {
public:
    ExemptUses(ValueMap const& values, ExpressionType const& types)
        : mOriginals(values), mValues(values), mChecksOf(types, pow_assert_behavior())
    {
    }

    Expression operator()(Expression const& e) { return mRedirect(e); }

    ValueMap const& values() const { return mValues; }

private:
    Expression use(Expression const& reference)
    {
        ValuePath const& path = reference.path();
        Value const& value = mOriginals.at(path);
        if (!value.is<Intermediate, DerivedParameter>())
            return reference;
        // There is one answer per path, so a value used under several tags shares one copy.
        ValuePath const target = mTargets(path, [&] {
            return value.is<Intermediate>() ? useIntermediate(path, *value.definition())
                                            : useParameter(path, *value.definition());
        });
        return target == path ? reference : target;
    }

    ValuePath useParameter(ValuePath const& path, Expression const& definition)
    {
        mRedirect(definition); // for the values that it uses
        mValues.assign(path, DerivedParameter(exempt(definition)));
        return path;
    }

    ValuePath useIntermediate(ValuePath const& path, Expression const& definition)
    {
        Expression const redirected = mRedirect(definition);
        // Without checks of its own, the intermediate needs a copy only if something beneath it
        // was copied, which shows in the rewritten node being a different one. If y is copied to
        // y_nfp, then z = y + 1 gets z_nfp = y_nfp + 1, with no tag.
        if (mChecksOf(definition).empty())
            return redirected.isSameNode(definition) ? path : addCopy(path, redirected);
        mValues.assign(path, Intermediate(exempt(definition, FpType::CopiedOriginal)));
        return addCopy(path, exempt(redirected));
    }

    ValuePath addCopy(ValuePath const& original, Expression const& definition)
    {
        std::string const stem = stem_of_copy(to_string(original.tail()));
        ValuePath const preferred(original.head(), ValueTail(stem));
        ValuePath copy = preferred;
        // The insertion fails on a taken name. The counter belongs to the preferred path and runs
        // on between calls, so numbers already tried are not tried again.
        while (!mValues.insert(copy, Intermediate(definition)))
            copy = preferred.withSuffix('_' + std::to_string(mNextNumber[preferred]++));
        return copy;
    }

    ValueMap const& mOriginals;
    ValueMap mValues;
    ImplicitAsserts mChecksOf;
    DefinitionMemo<ValuePath> mTargets;
    HashMap<ValuePath, std::size_t> mNextNumber;
    // Captures `this`, so an ExemptUses must stay where it was constructed.
    Rewriter mRedirect{Kind::Reference, [this](Expression const& e, Rewriter&) { return use(e); }};
};

} // namespace

System extend_to_definitions(System const& system, ExpressionType const& types)
{
    ExemptUses underTag(system.values(), types);
    Rewriter findTags(TagKind::NoImplicitAsserts,
                      [&](Expression const& tag, Rewriter&) { return underTag(tag); });
    System const redirected = mapSystem(system, findTags);
    return redirected.withValues(underTag.values());
}

} // namespace mf::core::exemptions
