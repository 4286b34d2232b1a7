/*
 * Runs index reduction as a chain of stages, several of which can end it early. Vectors are split
 * into scalars and the form is checked; then Dots are split, the equations simplified, and a graph
 * of equations and variables matched, from which the reduced system is exported. The simplified
 * definitions pass from stage to stage only while the values stay the same. An empty optional from
 * reduce means that nothing was reduced, and both call operators then return their argument.
 */
#include "mfxform/index_reduction/IndexReductionXform.hpp"

#include "mfxform/index_reduction/IndexReductionAlgorithm.hpp"
#include "mfxform/index_reduction/detail/Occurrences.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Scalarize.hpp"

namespace mf::core {

using namespace index_reduction;

namespace {

constexpr std::size_t maxPasses = 128;

bool run_matching(BipartiteGraph& graph, IndexReductionXform::Algorithm method)
{
    if (!graph.noEmptyEquations()) {
        report("IndexReductionFailRankDeficient");
        return false;
    }
    if (method == IndexReductionXform::Algorithm::Fundamental) {
        // It would go on differentiating a singular system.
        graph.checkStructuralSingularity();
        return FundIndexReductionAlgorithm(graph, maxPasses).run();
    }
    // None and CheckOnly end here with false: the checks and reports of the earlier stages have
    // run, but the system comes back unreduced.
    return method == IndexReductionXform::Algorithm::Extended &&
           ExtdIndexReductionAlgorithm(graph, maxPasses).run();
}

/// The equations in an order in which they can be solved, block by block.
System in_solving_order(BipartiteGraph const& graph)
{
    System const& system = graph.system();
    if (!graph.noEmptyEquations())
        return system;
    // The permutation makes the incidence matrix block upper triangular, so the last block depends
    // on no other and can be solved first. Hence p is read backwards: p = {2, 0, 1} puts the
    // equations in the order 1, 0, 2.
    std::vector<std::size_t> const upperTriangular = graph.incidenceMatrix().dmperm().p;
    Vector<Equation> equations;
    for (auto row = upperTriangular.rbegin(); row != upperTriangular.rend(); ++row)
        equations.push_back(system.equations()[*row]);
    return system.withEquations(equations);
}

} // namespace

IndexReductionXform::IndexReductionXform(Provider provider, Algorithm method, bool dummyDerivatives,
                                         bool reorderEquations)
    : mProvider(std::move(provider)),
      mMethod(method),
      mDummyDerivatives(dummyDerivatives),
      mReorderEquations(reorderEquations)
{
}

IndexReductionXform::IndexReductionXform(Provider provider, IndexReductionOptions const& options)
    : IndexReductionXform(std::move(provider), options.method, options.dummyDerivatives,
                          options.reorderEquations)
{
}

System IndexReductionXform::operator()(System const& system, bool& changed) const
{
    // Cleared first, so that the caller does not keep an old value if a stage throws.
    changed = false;
    std::optional<System> const reduced = reduce(system);
    changed = reduced.has_value();
    return reduced.value_or(system);
}

System IndexReductionXform::operator()(System const& system) const
{
    return reduce(system).value_or(system);
}

std::optional<System> IndexReductionXform::reduce(System const& system) const
{
    if (is_algebraic(system)) {
        report("IndexReductionAlgebraic");
        return std::nullopt;
    }
    Scalarized scalar = scalarized(system, mProvider);
    bool const isSupported = check(scalar.system, *scalar.view);
    // The later stages share its simplified definitions, as long as they see the same values. Its other
    // memos, kept through them, would cost more in memory traffic than they save.
    std::shared_ptr<SimplifiedDefinitions> definitions = scalar.view->simplifiedDefinitions();
    scalar.view.reset();
    if (!isSupported) {
        report("IndexReductionFailUnsupported");
        return std::nullopt;
    }

    System const split = with_split_dots(scalar);
    // The definitions belong to one set of values. If splitting the Dots has replaced that set,
    // they no longer apply, and simplify has to do without them.
    if (!split.values().sharesContentsWith(scalar.system.values()))
        definitions = nullptr;
    System const simplified = simplify(split, definitions);
    // Simplifying can add copies of intermediates to the values. The graph may then not reuse the
    // definitions, for they know nothing of the copies.
    BipartiteGraph graph = simplified.values().sharesContentsWith(split.values())
                               ? BipartiteGraph(simplified, mProvider, definitions)
                               : BipartiteGraph(simplified, mProvider);
    if (!run_matching(graph, mMethod))
        return std::nullopt;
    std::optional<System> const reduced = graph.exportReducedSystem(mDummyDerivatives);
    if (!reduced || !mReorderEquations)
        return reduced;
    // The matched graph was built over the system before reduction, so the ordering needs a new
    // one over the result.
    return in_solving_order(BipartiteGraph(*reduced, mProvider, graph.inputDerivatives()));
}

bool IndexReductionXform::is_algebraic(System const& system) const
{
    Verdicts holdsDot = contains_derivative(system.values());
    // Passed by reference, because the algorithm takes its predicate by value and what a copy
    // remembers about shared intermediates would be lost here.
    return std::ranges::none_of(system.equations(), std::ref(holdsDot), &Equation::expression);
}

System IndexReductionXform::scalarize(System const& system) const
{
    return scalarized(system, mProvider).system;
}

} // namespace mf::core
