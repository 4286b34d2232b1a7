/*
 * Splits short continuous vectors into scalar variables and the equations into scalar equations.
 * The vectors are collected first; then a new value map turns each into an intermediate over its
 * scalars, and the map of vectors records these scalars for the rewriting of Dots. Each element of
 * an equation is then normalised over the new values. If a vector or an equation is too long, the
 * system comes back unsplit, with no vectors. Dots outside the equations stay until
 * with_split_dots() replaces them by the same record.
 */
#include "mfxform/index_reduction/detail/Scalarize.hpp"

#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::index_reduction {
namespace {

constexpr std::size_t mostElements = 3;

/// The continuous vectors, as yet without scalars; nothing if one of them is too long.
std::optional<SplitVectors> find_vectors(System const& system, ExpressionType const& types)
{
    SplitVectors vectors;
    for (auto const& [path, value] : system.values()) {
        if (!value.is<Continuous>())
            continue;
        Type const type = type_of(value, types);
        if (!type.isArray() || !type.size().isVector())
            continue;
        // One long vector calls off the split for the whole system, whereas scalars and matrices
        // are merely passed over.
        if (type.numElements() > mostElements)
            return std::nullopt;
        vectors.emplace(path, SplitVector{type.size()});
    }
    return vectors;
}

/// The bounds of one element. A bound of one element holds for all.
std::optional<Range> element_range(std::optional<Range> const& range, std::size_t i,
                                   ExpressionType const& types)
{
    if (!range)
        return std::nullopt;
    auto const element = [&](Expression const& bound) {
        return types(bound).numElements() == 1 ? bound : scalar_index_of(bound, i);
    };
    // With bounds 0 and [1, 2, 3], the element at position 1 gets the range from 0 to 2.
    return Range(element(range->min()), element(range->max()));
}

/// Each vector becomes an intermediate, with its new scalars just before it.
ValueMap split_values(System const& system, SplitVectors& vectors, ExpressionType const& types)
{
    if (vectors.empty())
        return system.values();

    auto factory = TracedSecondaryVariableFactory::build(system, "ir_scalar_variable_");
    ValueMap values;
    for (auto const& [path, value] : system.values()) {
        if (!vectors.contains(path)) {
            values.insert(path, value);
            continue;
        }
        SplitVector& split = vectors.at(path);
        Continuous const& whole = value.get<Continuous>();
        TransformInfo const info = make_transforminfo(TransformType::IndexReduction, path, value, true);
        for (std::size_t i = 0; i < split.size.numElements(); ++i) {
            // Only the initial value and its range are taken by element; priority, tolerance and
            // flags are those of the whole vector.
            Value const scalar =
                Continuous(whole.priority(), scalar_index_of(whole.initial_value(), i), whole.abstol(),
                           whole.flags(), {}, element_range(whole.initial_range(), i, types), info);
            // The order of the elements is kept here, since dot_splitter() rebuilds the array from
            // this list without any positions.
            split.scalars.push_back(factory(scalar));
            values.insert(split.scalars.back(), scalar);
        }
        values.insert(path, Intermediate(array_of({split.scalars.begin(), split.scalars.end()}, split.size)));
    }
    return values;
}

// The rewriter refers to `vectors`, which must outlive it and must already have its scalars from
// split_values().
Rewriter dot_splitter(SplitVectors const& vectors)
{
    return dot_rewriter([&vectors](Dot const& whole) -> Expression {
        auto const found = whole.id().isLocal() ? vectors.find(whole.id().local()) : vectors.end();
        if (found == vectors.end())
            return whole;
        Expressions dots;
        // The order of the derivative is kept: a second-order Dot of a vector of three becomes an
        // array of three second-order Dots.
        for (ValuePath const& scalar : found->second.scalars)
            dots.push_back(Dot(scalar, whole.level()));
        return array_of(std::move(dots), found->second.size);
    });
}

/// A block of one element at a constant position, as a scalar. Anything else stays as it is.
Expression block_as_element(Expression const& e, ExpressionEvaluator const& evaluator)
{
    if (!e.is(Kind::BlockIndex))
        return e;
    BlockIndex const block = e.get<BlockIndex>();
    std::optional<Constant> const index = evaluator.tryEvaluate(block.indices()[0]);
    auto const* positions = index ? index->getIf<Array<std::uint64_t>>() : nullptr;
    return positions ? scalar_index_of(block.base(), (*positions)[0]) : e;
}

/// The system as it is.
Scalarized unsplit(System const& system, Provider const& provider)
{
    // The view is made over the original values, because one that scalarized() may have made
    // already is over the split ones.
    return {system, {}, std::make_shared<ScalarView const>(system.values(), provider)};
}

} // namespace

Scalarized scalarized(System const& system, Provider const& provider)
{
    ExpressionType const types = system_types(system, provider);
    std::optional<SplitVectors> vectors = find_vectors(system, types);
    if (!vectors)
        return unsplit(system, provider);
    ValueMap const values = split_values(system, *vectors, types);

    auto shared = std::make_shared<ScalarView const>(values, provider);
    ScalarView const& view = *shared;
    ExpressionEvaluator const evaluator = constant_evaluator(system, provider);
    // This refers to the map inside `vectors`, which is moved out only in the final return, after
    // the last rewrite.
    Rewriter splitDots = dot_splitter(*vectors);
    Vector<Equation> equations;
    equations.reserve(system.equations().size());
    for (Equation const& equation : system.equations()) {
        read_ahead(system.equations(), equation, anyKind, &values);
        std::size_t const count = view.types()(equation.expression()).numElements();
        // An equation of four elements undoes the split even if every vector was short enough; the
        // equations gathered so far are dropped.
        if (count > mostElements)
            return unsplit(system, provider);
        // Without vectors the rewrite would give back each equation as it is, after a walk through it.
        Expression const e = vectors->empty() ? equation.expression() : splitDots(equation.expression());
        for (std::size_t i = 0; i < count; ++i) {
            // A single element needs no index, but a block has to become one so that normalising
            // can resolve its position. An equation of three elements gives three equations, at
            // positions 0 to 2.
            Expression const element = count == 1 ? block_as_element(e, evaluator) : scalar_index_of(e, i);
            equations.push_back(equation.withExpression(view.normalize(element)));
        }
    }
    return {system.withValues(values).withEquations(equations), std::move(*vectors), std::move(shared)};
}

System with_split_dots(Scalarized const& scalarized)
{
    // This holds both when there was no vector to split and when the split was called off.
    if (scalarized.vectors.empty())
        return scalarized.system;
    Rewriter splitDots = dot_splitter(scalarized.vectors);
    // The equations are walked again without harm: their Dots now name the new scalars, which are
    // not keys of the map and so stay as they are.
    return mapSystem(scalarized.system, splitDots);
}

} // namespace mf::core::index_reduction
