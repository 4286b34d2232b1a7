/*
 * Splits the definition of each intermediate into a part that stays and a part affine in
 * derivatives that the readers take over. `split` and `replace` call each other: a definition has
 * its own references replaced before it is split, so the terms travel along a chain of
 * intermediates. `mSplits` keeps the result for each path, which serves both the value itself and
 * its readers.
 */
#include "mfxform/inlining/RemoveDotFromIntermediate.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/expr/SimplifyExpression.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {
namespace {

bool is_dot_free(Expression const& e)
{
    return !e.contains(Kind::Dot);
}

class DotRemoval {
public:
    DotRemoval(System const& system, ExpressionType const& types)
        : mSystem(system), mTypes(types), mExtract(types, is_dot_free, is_dot, {})
    {
        mRemoveNeutrals.expressionType(types);
    }

    System run()
    {
        ValueMap values = transformValues(mSystem.values(), [&](ValuePath const& path, Value const& value) {
            return value.is<Intermediate>() ? Intermediate(split(path).definition)
                                            : mapValue(value, mReplace);
        });
        // The values are left out because they are already rewritten; replacing their references
        // again would add the derivative terms a second time.
        return mapSystem(mSystem, mReplace, all_but(Parts::Values)).withValues(std::move(values));
    }

private:
    struct Split {
        Expression definition;
        Expression replacement;
    };

    Split split(ValuePath const& path)
    {
        return mSplits(path, [&] {
            // With y = dot(x) + b and z = 3*y + c, z is first read as 3*(y + dot(x)) + c. Then 3*y
            // + c stays, and readers get z + 3*dot(x).
            auto const [offset, affine, remainder] =
                mExtract(mReplace(*mSystem.values().at(path).definition()));
            Expressions staying;
            for (auto const& part : {offset, remainder})
                if (part)
                    staying.push_back(*part);
            // When nothing stays, as for y = 2*dot(x), the definition becomes a zero of the type
            // of y.
            return Split{staying.empty() ? make_constant(mTypes(path)) : sum_of(staying),
                         affine ? mRemoveNeutrals(path + *affine) : path};
        });
    }

    Expression replace(Expression const& reference)
    {
        return intermediate_definition(mSystem.values(), reference.path())
                   ? split(reference.path()).replacement
                   : reference;
    }

    System const& mSystem;
    ExpressionType mTypes;
    ExtractAffineTerm mExtract;
    RemoveNeutrals mRemoveNeutrals;
    DefinitionMemo<Split> mSplits;
    Rewriter mReplace{Kind::Reference, [this](Expression const& e, Rewriter&) { return replace(e); }};
};

} // namespace

System RemoveDotFromIntermediate::operator()(System const& system) const
{
    return DotRemoval(system, mTypes).run();
}

} // namespace mf::core
