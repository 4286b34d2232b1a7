#include "mfxform/lowering/ReduceDotOrder.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>

namespace mf::core {
namespace {

/// Besides the intermediates.
constexpr Parts reducedParts =
    Parts::Equations | Parts::ConstraintEquations | Parts::InitialEquations | Parts::Events;

/// For a value that has no tolerance to pass on.
constexpr double fallbackAbstol = 1.0;

using Levels = qvf::SequenceMap<GeneralValuePath, std::size_t>;

/// Calls `visit` for each Dot of the intermediates and the reduced parts, in the order in which they stand.
void for_each_dot(System const& system, FunctionRef<void(Dot const&)> visit)
{
    constexpr KindSet derivatives = only(Kind::Dot, Kind::Der);
    Walker collect(derivatives, [&](Expression const& e, Walker&) {
        if (e.is(Kind::Der))
            foundation::core::diag::terminate("Should not get here");
        visit(e.get<Dot>());
    });
    // An entry tells what its value holds, so only the intermediates with a derivative are read.
    if (may_hold<Intermediate>(system.values()))
        for (auto const& [path, value] : system.values())
            if (auto const* intermediate =
                    value.contains(derivatives) ? value.getIf<Intermediate>() : nullptr)
                collect(intermediate->expression());
    for_each_expression(system, collect, reducedParts);
}

/// Most systems have first derivatives only, and the summaries of their records tell so: no node is
/// read. A Der, which should be gone by now, sends the system on to the walk that stops at it.
bool has_higher_dots(System const& system)
{
    KindSet const wanted = KindSet::higherDot() | Kind::Der;
    return intermediates_hold(system.values(), wanted) || contains_any(system, wanted, reducedParts);
}

Levels highest_levels(System const& system)
{
    Levels levels;
    for_each_dot(system, [&](Dot const& dot) {
        std::size_t& highest = levels[dot.id()];
        highest = std::max(highest, dot.level());
    });
    return levels;
}

TransformInfo provenance_of(GeneralValuePath const& x, ValueMap const& values)
{
    if (ValuePath const* local = x.asLocal())
        return make_transforminfo(TransformType::ReduceDotOrder, *local, values.at(*local));
    ValuePath const& path = x.subsystem().valuePath();
    return {TransformType::ReduceDotOrder, path.head(), Origin::MAX_NOTE(), path.tail(), path.tail(),
            x.subsystem().subsystemId()};
}

/// What stands for any derivative of x.
Value derivative_variable(GeneralValuePath const& x, ValueMap const& values, ExpressionType const& types)
{
    Constant const zero = make_constant(types(Expression(x)));
    Continuous const* variable = x.isLocal() ? values.at(x.local()).getIf<Continuous>() : nullptr;
    qvf::Positive<double> const abstol =
        variable ? variable->abstol() : qvf::Positive<double>(fallbackAbstol);
    return Continuous(Priority::None, zero, abstol, {}, {}, {}, provenance_of(x, values));
}

struct Chains {
    /// The variable for each derivative (value, level) below the highest.
    HashMap<std::pair<GeneralValuePath, std::size_t>, ValuePath> variables;
    Vector<Equation> equations;
};

Chains make_chains(System const& system, Levels const& levels, ExpressionType const& types,
                   SecondaryVariableFactory& factory)
{
    Chains chains;
    for (auto const& [x, highest] : levels) {
        GeneralValuePath below = x;
        for (std::size_t level = 1; level < highest; ++level) {
            ValuePath const y = factory(derivative_variable(x, system.values(), types));
            chains.equations.emplace_back(y - Dot(below));
            chains.variables.emplace(std::pair(x, level), y);
            below = y;
        }
    }
    return chains;
}

System xform_impl(System const& system, ExpressionType const& types)
{
    // With no derivative above the first there is nothing to reduce, and a walk through the whole
    // system would rebuild what it has; the values still come back sorted.
    if (!has_higher_dots(system))
        return system.withValues(SortValues{}(system.values()));
    Levels const levels = highest_levels(system);

    auto factory = SecondaryVariableFactory::build(system, "dot_order_reduced_");
    auto [variables, equations] = make_chains(system, levels, types, factory);

    // Only a Dot above the first level changes, so the rewrite passes by every part that holds none.
    Rewriter reduce(KindSet::higherDot(),
                    [&variables = variables](Expression const& e, Rewriter&) -> Expression {
                        Dot const dot = e.get<Dot>();
                        return Dot(variables.at({dot.id(), dot.level() - 1}));
                    });
    System const reduced = mapSystem(system, reduce, reducedParts);
    equations.append(reduced.equations());
    ValueMap values = transformValues(system.values(), [&](ValuePath const&, Value const& value) -> Value {
        // It stands for what it stood for, so diagnostics can still name it in the model.
        Intermediate const* intermediate = value.getIf<Intermediate>();
        return intermediate ? Intermediate(reduce(intermediate->expression()), intermediate->origin())
                            : value;
    });
    factory.incorporate(values);
    return reduced.withValues(SortValues{}(values)).withEquations(std::move(equations));
}

} // namespace

SystemBundle ReduceDotOrder::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"ReduceDotOrder"}, mProvider, &xform_impl);
}

System ReduceDotOrder::operator()(System const& system) const
{
    return xform_impl(system, system_types(system, mProvider));
}

} // namespace mf::core
