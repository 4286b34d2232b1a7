/*
 * Resolves expressions over one value map down to single elements and simplifies them, so that the
 * structure of an equation can be read off. Lowering calls back into the view for an indexed
 * element; an element of an intermediate is lowered in turn, so chains of definitions unwind by
 * recursion and are memoised by path and position. The free functions rebuild arrays from scalars
 * and rewrite Dots.
 */
#include "mfxform/index_reduction/detail/ScalarView.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/values/ConstantElements.hpp"

namespace mf::core::index_reduction {
namespace {

ValueLookup lookup_with(ValueMap values, std::initializer_list<SecondaryVariableFactory const*> factories)
{
    ValueLookup lookup(std::move(values));
    for (SecondaryVariableFactory const* factory : factories)
        lookup = lookup.with(*factory);
    return lookup;
}

} // namespace

// The members build on each other in the order of their declaration: lookup, types, then the
// simplifier and the lowering. The lowering holds `this`, so the view must stay where it is.
ScalarView::ScalarView(ValueMap values, Provider const& provider,
                       std::initializer_list<SecondaryVariableFactory const*> factories,
                       std::shared_ptr<SimplifiedDefinitions> definitions)
    : mValues(std::move(values)),
      mLookup(lookup_with(mValues, factories)),
      mTypes(system_types(mLookup, provider)),
      mSimplify(mTypes),
      mLower(mTypes, [this](ValuePath const& path, std::size_t position) { return element(path, position); }),
      mDefinitions(definitions ? std::move(definitions) : std::make_shared<SimplifiedDefinitions>())
{
}

Expression ScalarView::simplifiedDefinition(ValuePath const& path) const
{
    // A path from a factory has no position in the map, so its definition is simplified afresh on
    // each call.
    std::optional<std::size_t> const position = mValues.position(path);
    if (!position)
        return simplify(*value(path).definition()); // one that a factory has made
    std::vector<std::optional<Expression>>& known = mDefinitions->byPosition;
    // Sized by whichever sharing view comes first; the positions fit only views of the same map.
    if (known.empty())
        known.resize(mValues.size());
    std::optional<Expression>& definition = known[*position];
    if (!definition)
        definition = simplify(*mValues.nth(*position).second.definition());
    return *definition;
}

Value const& ScalarView::value(ValuePath const& path) const
{
    if (Value const* value = mLookup.find(path))
        return *value;
    throw UndefinedValue(path);
}

Expression ScalarView::element(ValuePath const& path, std::size_t position)
{
    auto const* intermediate = value(path).getIf<Intermediate>();
    if (!intermediate)
        return resolve_constant_value_elements(mValues, path, position);
    return mElements({path, position},
                     [&] { return lower(scalar_index_of(intermediate->expression(), position)); });
}

Expression ScalarView::expandProduct(Expression const& product) const
{
    Type const type = mTypes(product);
    Expressions elements;
    for (std::size_t i = 0; i < type.numElements(); ++i)
        elements.push_back(normalize(scalar_index_of(product, i)));
    return shaped_like(type, std::move(elements));
}

Rewriter dot_rewriter(std::function<Expression(Dot const&)> rule)
{
    auto const onNode = [rule = std::move(rule)](Expression const& e, Rewriter&) {
        return rule(e.get<Dot>());
    };
    return Rewriter(Kind::Dot, onNode, Visit::OncePerLargeNode);
}

Expression array_of(Expressions elements, ArraySize const& size)
{
    if (elements.empty())
        return make_constant(Type::array(size));
    for (Expression& element : elements)
        element = ToArray(element);

    // Three elements of size 1 by 3 are joined as a row, and of size 3 by 1 as a column. Four of
    // size 2 by 2 become a column of four, which is then reshaped.
    bool const isRow = size.n() == elements.size() && size.n() > 1;
    Concatenate const vector(elements, isRow ? Concatenate::horizontally : Concatenate::vertically);
    return isRow || size.m() == elements.size() ? Expression(vector) : Reshape(vector, size);
}

Expression shaped_like(Type const& type, Expressions elements)
{
    // A 1 by 1 array type still needs an array, or the result would change its type.
    if (elements.size() == 1)
        return type.isScalar() ? elements[0] : ToArray(elements[0]);
    return array_of(std::move(elements), type.size());
}

} // namespace mf::core::index_reduction
