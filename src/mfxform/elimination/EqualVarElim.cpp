#include "mfxform/elimination/EqualVarElim.hpp"

#include "mfxform/elimination/detail/Eliminable.hpp"
#include "mfxform/elimination/detail/EqualityPairs.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/FindDifferential.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>

namespace mf::core {
namespace {

using elimination::VariableIndex;
using elimination::Vertex;

/// Leads from a vertex x to the vertex `ratio` * x.
struct AliasEdge {
    Vertex to;
    double ratio;
    std::size_t equation;
};

/// The edges of each vertex, in the order of their equations. They lie in one array, vertex after vertex,
/// since a search over a large graph would otherwise miss the cache at every vertex.
class AliasGraph {
public:
    std::size_t size() const { return mStart.size() - 1; }
    std::span<AliasEdge const> operator[](Vertex vertex) const
    {
        return std::span(mEdges).subspan(mStart[vertex], mStart[vertex + 1] - mStart[vertex]);
    }

    static AliasGraph of(std::size_t vertexCount, std::vector<elimination::EqualityPair> const& pairs,
                         std::vector<std::size_t> const& equations)
    {
        AliasGraph graph;
        graph.mStart.assign(vertexCount + 1, 0);
        for (auto const& pair : pairs) {
            ++graph.mStart[pair.i + 1];
            ++graph.mStart[pair.j + 1];
        }
        std::partial_sum(graph.mStart.begin(), graph.mStart.end(), graph.mStart.begin());
        graph.mEdges.resize(graph.mStart.back());
        std::vector<std::size_t> next(graph.mStart.begin(), graph.mStart.end() - 1);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            auto const& pair = pairs[k];
            graph.mEdges[next[pair.i]++] = {pair.j, pair.a / pair.b, equations[k]};
            graph.mEdges[next[pair.j]++] = {pair.i, pair.b / pair.a, equations[k]};
        }
        return graph;
    }

private:
    std::vector<std::size_t> mStart; // where the edges of each vertex begin, and one past the last
    std::vector<AliasEdge> mEdges;
};

AliasGraph alias_graph(System const& system, VariableIndex const& index, ExpressionType const& types,
                       Provider const& provider)
{
    elimination::EqualityPairGeneralData analysis(index, types, system_variabilities(system),
                                                  constant_evaluator(system, provider));
    std::vector<elimination::EqualityPair> pairs;
    std::vector<std::size_t> equations;
    for (std::size_t equation = 0; equation < system.equations().size(); ++equation) {
        read_ahead(system, system.equations()[equation]);
        auto const pair = analysis.equality_pair(system.equations()[equation].expression());
        if (!pair || std::max(pair->i, pair->j) < index.firstContinuous())
            continue;
        pairs.push_back(*pair);
        equations.push_back(equation);
    }
    return AliasGraph::of(index.size(), pairs, equations);
}

/// Spanning trees of the alias graph, grown one after the other over the vertices not yet reached.
/// One path serves all searches, since most classes are small and an allocation each would cost more
/// than the search.
class SpanningForest {
public:
    explicit SpanningForest(AliasGraph const& graph) : mGraph(graph), mReached(graph.size()) {}

    bool isReached(Vertex vertex) const { return mReached[vertex]; }

    /// Depth first from `root`.
    void grow(Vertex root, FunctionRef<void(Vertex from, AliasEdge const&)> visit)
    {
        mReached[root] = true;
        if (mGraph[root].empty())
            return;
        mPath.assign(1, {root, 0});
        while (!mPath.empty()) {
            auto& [from, next] = mPath.back();
            if (next == mGraph[from].size()) {
                mPath.pop_back();
            } else if (AliasEdge const& edge = mGraph[from][next++]; !mReached[edge.to]) {
                mReached[edge.to] = true;
                visit(from, edge);
                mPath.emplace_back(edge.to, 0);
            }
        }
    }

private:
    AliasGraph const& mGraph;
    std::vector<bool> mReached;
    std::vector<std::pair<Vertex, std::size_t>> mPath; // the vertices of the search, and their next edges
};

/// A vertex is `factor` times `survivor`; `equation` ties it to its class.
struct EqualVarEntry {
    Vertex survivor;
    double factor = 1;
    std::size_t equation = 0;
};

struct Substitutions {
    /// By the positions of the values.
    std::vector<std::optional<Expression>> replacements;
    std::vector<bool> isEquationKept;
};

/// The connected parts of the alias graph, each with its survivor.
class AliasClasses {
public:
    AliasClasses(System const& system, ExpressionType const& types, Provider const& provider,
                 EqualVarElim::Ordering const& ordering, HashSet<ValuePath> const& spared)
        : mSystem(system),
          mTypes(types),
          mOrdering(ordering),
          mIndex(system.values()),
          mGraph(alias_graph(system, mIndex, types, provider)),
          mIsEliminable(mIndex.size()),
          mIsScalar(mIndex.size())
    {
        flagVertices(spared);
    }

    Substitutions build_substitutions() const
    {
        Substitutions result{std::vector<std::optional<Expression>>(mSystem.values().size()),
                             std::vector(mSystem.equations().size(), true)};
        std::vector<EqualVarEntry> const entries = entriesFrom(survivors());
        for (Vertex vertex = mIndex.firstContinuous(); vertex < mIndex.size(); ++vertex) {
            EqualVarEntry const& entry = entries[vertex];
            if (entry.survivor == vertex || !mIsEliminable[vertex] || !canReplace(vertex, entry))
                continue;
            result.replacements[mIndex.position(vertex)] = replacement(vertex, entry);
            result.isEquationKept[entry.equation] = false;
        }
        return result;
    }

private:
    static constexpr Vertex fetchDistance = 16;

    /// Which vertices may be eliminated, and which are scalar. Each survivor is asked again for every
    /// member of its class, so both are found once per vertex, and in one pass. What makes a variable
    /// eliminable lies beside the value's pointer, and so does the type of one that starts at a scalar
    /// literal; the type of another is read behind it, a miss at this size unless fetched ahead. A vertex
    /// without aliases is its own survivor, and its flags are never asked for.
    void flagVertices(HashSet<ValuePath> const& spared)
    {
        HashSet<ValuePath> differential = findDifferentialVariables(mSystem);
        findIntegFlagged(differential, mSystem);
        for (Vertex vertex = 0; vertex < mIndex.size(); ++vertex) {
            if (Vertex const ahead = vertex + fetchDistance;
                ahead >= mIndex.firstContinuous() && ahead < mIndex.size())
                if (Value const& value = mIndex.value(ahead); !value.evidentScalarType())
                    value.prefetch();
            if (mGraph[vertex].empty())
                continue;
            mIsScalar[vertex] = is_scalar_vertex(vertex);
            if (vertex < mIndex.firstContinuous())
                continue;
            // The small sets first, since they need not read behind the value.
            ValuePath const& path = mIndex.path(vertex);
            mIsEliminable[vertex] = !differential.contains(path) && !spared.contains(path) &&
                                    elimination::is_unconstrained(mIndex.value(vertex));
        }
    }

    /// The members of a class challenge its survivor one by one, in ascending order.
    std::vector<Vertex> survivors() const
    {
        std::vector<Vertex> chosen;
        std::vector<std::size_t> classOf(mIndex.size());
        SpanningForest forest(mGraph);
        for (Vertex vertex = 0; vertex < mIndex.size(); ++vertex) {
            if (!forest.isReached(vertex)) {
                forest.grow(vertex, [&](Vertex, AliasEdge const& edge) { classOf[edge.to] = chosen.size(); });
                chosen.push_back(vertex);
            } else if (Vertex& survivor = chosen[classOf[vertex]]; prefer_as_survivor(vertex, survivor)) {
                survivor = vertex;
            }
        }
        return chosen;
    }

    bool prefer_as_survivor(Vertex candidate, Vertex survivor) const
    {
        if (bool const isScalar = mIsScalar[candidate]; isScalar != mIsScalar[survivor])
            return isScalar;
        if (std::min(candidate, survivor) < mIndex.firstContinuous())
            return candidate < survivor;
        if (mIsEliminable[candidate] != mIsEliminable[survivor])
            return mIsEliminable[survivor];
        return mOrdering(mIndex.path(candidate), mIndex.path(survivor));
    }

    /// An input that is not real cannot stand for a variable, so it does not count.
    bool is_scalar_vertex(Vertex vertex) const
    {
        Type const type = typeOf(vertex);
        return vertex < mIndex.firstContinuous() ? type == Type::scalar() : type.isScalar();
    }

    Type typeOf(Vertex vertex) const
    {
        if (vertex >= mIndex.firstContinuous())
            return type_of(mIndex.value(vertex), mTypes);
        return vertex < VariableIndex::firstInput ? Type::scalar() : mIndex.value(vertex).get<Input>().type();
    }

    std::vector<EqualVarEntry> entriesFrom(std::vector<Vertex> const& survivors) const
    {
        std::vector<EqualVarEntry> entries(mIndex.size());
        SpanningForest forest(mGraph);
        for (Vertex const survivor : survivors) {
            entries[survivor] = {survivor};
            forest.grow(survivor, [&](Vertex from, AliasEdge const& edge) {
                entries[edge.to] = {survivor, factorAcross(edge, from, entries[from].factor), edge.equation};
            });
        }
        return entries;
    }

    /// NaN once a chain of factors has overflowed or underflowed. A true zero starts at the constant one.
    static double factorAcross(AliasEdge const& edge, Vertex from, double factor)
    {
        double const product = edge.ratio * factor;
        bool const isTrueZero = product == 0 && (factor == 0 || from == VariableIndex::one);
        return std::isnormal(product) || isTrueZero ? product : std::numeric_limits<double>::quiet_NaN();
    }

    bool canReplace(Vertex vertex, EqualVarEntry const& entry) const
    {
        if (std::isnan(entry.factor))
            return false;
        Type const type = typeOf(entry.survivor);
        return mIsScalar[entry.survivor] || (type.isArray() && type.size() == typeOf(vertex).size());
    }

    Expression replacement(Vertex vertex, EqualVarEntry const& entry) const
    {
        Expression const multiple = multipleOf(entry.survivor, entry.factor);
        Type const type = typeOf(vertex);
        return type.isArray() && mIsScalar[entry.survivor] ? repeated(multiple, type.size()) : multiple;
    }

    Expression multipleOf(Vertex survivor, double factor) const
    {
        if (survivor == VariableIndex::one)
            return factor == 0 ? 0.0 : factor; // never -0
        Expression const base = survivor == VariableIndex::time ? Time() : Expression(mIndex.path(survivor));
        if (factor != 1)
            return factor * base;
        return typeOf(survivor).base() == ElementType::Real ? base : Conversion(ElementType::Real, base);
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    EqualVarElim::Ordering const& mOrdering;
    VariableIndex mIndex;
    AliasGraph mGraph;
    std::vector<bool> mIsEliminable;
    std::vector<bool> mIsScalar; // of the vertices that have aliases
};

/// The replacements by path. A table of them alone is smaller than the value map, and a look-up in it
/// touches one entry where the map's touches its index and then its entry. Still, in a large system
/// each look-up misses the cache, and about half of the references name a value that stays: a bit per
/// slot of the paths' hashes, few enough to stay in the cache, turns nearly all of those away first.
class ReplacementTable {
public:
    explicit ReplacementTable(std::size_t count)
        : mMayHold(std::bit_ceil(std::max<std::size_t>(count, 1) * slotsPerEntry))
    {
        mReplacements.reserve(count);
    }

    void add(ValuePath const& path, Expression const& replacement)
    {
        mMayHold[slotOf(path)] = true;
        mReplacements.emplace(path, replacement);
    }

    Expression const* find(ValuePath const& path) const
    {
        if (!mMayHold[slotOf(path)])
            return nullptr;
        auto const found = mReplacements.find(path);
        return found != mReplacements.end() ? &found->second : nullptr;
    }

private:
    // Leaves about one in sixteen of the paths that stay to the table.
    static constexpr std::size_t slotsPerEntry = 16;

    std::size_t slotOf(ValuePath const& path) const { return hash_value(path) & (mMayHold.size() - 1); }

    std::vector<bool> mMayHold;
    HashMap<ValuePath, Expression> mReplacements;
};

System substitute_system(System const& system, Substitutions const& substitutions)
{
    auto const& replacements = substitutions.replacements;
    // An equation goes only with the variable that it replaces, so without replacements all is kept, and
    // a walk through the whole system would change nothing.
    if (std::ranges::none_of(replacements, &std::optional<Expression>::has_value))
        return system;
    ValueMap values;
    values.reserve(std::ranges::count(replacements, false, &std::optional<Expression>::has_value));
    for (std::size_t position = 0; position < replacements.size(); ++position) {
        // A kept value is copied, which writes to its block.
        fetch_ahead(system.values(), position, 16, [](auto const& entry) { entry.second.prefetch(); });
        if (auto const& [path, value] = system.values().nth(position); !replacements[position])
            values.insert(path, value);
    }

    ReplacementTable replacementOf(replacements.size() - values.size());
    for (std::size_t position = 0; position < replacements.size(); ++position)
        if (replacements[position])
            replacementOf.add(system.values().nth(position).first, *replacements[position]);
    Rewriter substitute(Kind::Reference, [&](Expression const& e, Rewriter&) {
        Expression const* const found = replacementOf.find(e.path());
        return found ? *found : e;
    });
    return mapSystem(system.withValues(std::move(values))
                         .withEquations(system.equations().selected(substitutions.isEquationKept)),
                     substitute);
}

} // namespace

bool default_equal_var_order(ValuePath const& a, ValuePath const& b)
{
    return compare(a, b) == Order::Before;
}

SystemBundle EqualVarElim::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"EqualVarElim", {"CheckBasic"}}, mProvider,
                            std::bind_front(&EqualVarElim::systemXform, this));
}

System EqualVarElim::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System EqualVarElim::systemXform(System const& system, ExpressionType const& types) const
{
    return elimination::eliminate_without_cycles(system, [&](HashSet<ValuePath> const& spared) {
        Substitutions const substitutions =
            AliasClasses(system, types, mProvider, mOrdering, spared).build_substitutions();
        return SortValues()(substitute_system(system, substitutions));
    });
}

} // namespace mf::core
