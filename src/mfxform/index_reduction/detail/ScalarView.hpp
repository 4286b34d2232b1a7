#pragma once

#include "mfxform/platform/expr/LowerConstantScalarIndexing.hpp"
#include "mfxform/platform/expr/SimplifyExpression.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core::index_reduction {

/// The nodes that can name a variable.
inline constexpr KindSet variableUses = only(Kind::Reference, Kind::Dot);

/// The simplified definitions of the intermediates and modes of one value map, by position. Views of
/// the same map can share them: the simplifier remembers only large nodes, and most definitions are small.
struct SimplifiedDefinitions {
    std::vector<std::optional<Expression>> byPosition;
};

/// Looks at the expressions over one value map element by element, as every stage of index reduction
/// does. All its work is memoised.
class ScalarView {
public:
    /// It also sees the intermediates that the factories have made and will make. Given `definitions`,
    /// it shares them with the other views of `values` that have them.
    ScalarView(ValueMap values, Provider const& provider,
               std::initializer_list<SecondaryVariableFactory const*> factories = {},
               std::shared_ptr<SimplifiedDefinitions> definitions = {});

    ScalarView(ScalarView const&) = delete;
    ScalarView& operator=(ScalarView const&) = delete;

    ValueLookup const& values() const { return mLookup; }
    ExpressionType const& types() const { return mTypes; }

    /// Throws UndefinedValue for an unknown path.
    Value const& value(ValuePath const& path) const;

    /// Resolves literal indices, also into constant values and through intermediates.
    Expression lower(Expression const& e) const { return mLower(e); }
    Expression simplify(Expression const& e) const { return mSimplify(e); }

    /// Lowered, then simplified. The structure of an equation is read off this form.
    Expression normalize(Expression const& e) const { return simplify(lower(e)); }

    /// The definition of the intermediate or mode at `path`, simplified.
    Expression simplifiedDefinition(ValuePath const& path) const;
    std::shared_ptr<SimplifiedDefinitions> const& simplifiedDefinitions() const { return mDefinitions; }

    /// A matrix product as the array of its elements, each a normalised sum of products.
    Expression expandProduct(Expression const& product) const;

private:
    Expression element(ValuePath const& path, std::size_t position);

    ValueMap mValues;
    ValueLookup mLookup;
    ExpressionType mTypes;
    SimplifyExpression mSimplify;
    LowerConstantScalarIndexing mLower;
    DefinitionMemo<Expression, std::pair<ValuePath, std::size_t>> mElements;
    std::shared_ptr<SimplifiedDefinitions> mDefinitions;
};

/// Replaces each Dot, by a rule that always gives the same answer for the same Dot.
Rewriter dot_rewriter(std::function<Expression(Dot const&)> rule);

/// The array of this size whose elements, in column-major order, are these real scalars.
Expression array_of(Expressions elements, ArraySize const& size);

/// The same for a type that may be scalar; a single element is not concatenated.
Expression shaped_like(Type const& type, Expressions elements);

} // namespace mf::core::index_reduction
