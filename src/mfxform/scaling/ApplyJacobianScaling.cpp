/*
 * Divides every equation by the size of its largest derivative with respect to the unknowns, row
 * by row, so that residuals become comparable in magnitude. `scaleEquations` builds one `Scales`,
 * which differentiates each residual and evaluates the entries at three points around the initial
 * values. The interface variables' values at those points go into the result, where a system that
 * instantiates this one reads them back through its `SubsystemResults`. Subsystems must therefore
 * be handled before the systems that use them.
 */
#include "mfxform/scaling/ApplyJacobianScaling.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemDifferentiator.hpp"
#include "mfxform/scaling/RecursiveEvaluator.hpp"
#include "mfxform/scaling/detail/MakeProtect.hpp"

#include <algorithm>
#include <cmath>

namespace mf::core {
namespace {

/// The value of one expression at the three points.
struct PerturbedValue {
    // Evaluated with p = 0; `plus` and `minus` use p = 1 and p = -1.
    Constant nominal;
    Constant plus;
    Constant minus;
};

/// The initial values of the interface variables. A class hands them up.
using PerturbedValues = qvf::SequenceMap<ValuePath, PerturbedValue>;

/// The magnitude of a derivative at the nominal point, or 0 if it cannot be trusted.
double robust_magnitude(PerturbedValue const& derivative)
{
    // A nominal value far above both neighbours counts as a spike. With 5e9 between 3 and 4 the
    // ratio is 5e9 / 8 = 6.25e8, so the result is 0; between two values of 1000 it is about 2.5e6,
    // and 5e9 stands. The 1 keeps the division defined when both neighbours are zero.
    constexpr double largestSpike = 1e8;
    double const nominal = std::abs(derivative.nominal.real());
    double const plus = std::abs(derivative.plus.real());
    double const minus = std::abs(derivative.minus.real());
    bool const isFinite = std::isfinite(nominal) && std::isfinite(plus) && std::isfinite(minus);
    return isFinite && nominal / (plus + minus + 1) <= largestSpike ? nominal : 0;
}

// Interface variables of subsystem instances count as unknowns too, under the instance's id. Each
// instance's subsystem must have an entry in the results. A Continuous adds two unknowns, hence
// the doubled reserve.
VarSet unknowns_of(System const& system, SubsystemResults const& subsystems)
{
    VarSet unknowns;
    unknowns.reserve(2 * system.values().size());
    for (auto const& [id, instance] : system.subsystemInstances())
        for (auto const& [path, initial] : subsystems.at(instance.subsystemName()).get<PerturbedValues>())
            unknowns.insert(Var(SubsystemValuePath(id, path)));
    for (auto const& [path, value] : system.values()) {
        if (value.is<Continuous>()) {
            unknowns.insert(Var(path));
            unknowns.insert(Var(path, 1));
        }
    }
    return unknowns;
}

/// Finds the scales of one system. All its equations share the derivatives and values of definitions.
class Scales {
public:
    // `mValues` borrows the maps of both factories, so definitions added while `of` runs are
    // visible to the evaluators. A copy of this object would still read the original's factories.
    Scales(System const& system, ExpressionType const& types, SubsystemResults const& subsystems)
        : mDerivatives(SecondaryVariableFactory::build(system, "derivative")),
          mProtected(SecondaryVariableFactory::build(system, "protect")),
          mValues(ValueLookup(system).with(mDerivatives).with(mProtected)),
          mTypes(system_types(mValues, types)),
          mDifferentiate(system_differentiator(system, mDerivatives, unknowns_of(system, subsystems),
                                               types.provider(), types.subsystemSymbolTypeFcn())),
          mProtect(makeProtect(mValues, mTypes, mProtected)),
          mNominal(point(system, subsystems, 0, &PerturbedValue::nominal)),
          mPlus(point(system, subsystems, 1, &PerturbedValue::plus)),
          mMinus(point(system, subsystems, -1, &PerturbedValue::minus))
    {
    }

    PerturbedValue evaluate(Expression const& e) const { return {mNominal(e), mPlus(e), mMinus(e)}; }

    /// A real constant of the residual's shape.
    Constant of(Expression const& residual) const
    {
        // Each row gets its largest trusted derivative over all unknowns. Entries of 2000 and 30
        // in row 0 and none in row 1 give {2000, 1}.
        Type const type = mDifferentiate.expressionType()(residual);
        std::vector<double> largest(type.numElements());
        for (SparseDerivative const& derivative : mDifferentiate.sparse(residual))
            for (auto const& [row, column, entry] : derivative.entries)
                largest[row] = std::max(largest[row], robust_magnitude(evaluate(mProtect(entry))));
        // A row without a trusted nonzero derivative keeps its residual as it is, instead of being
        // divided by zero.
        std::ranges::replace(largest, 0.0, 1.0);
        return type.isScalar() ? Constant(largest.front()) : Constant(Array(type.size(), largest));
    }

private:
    // `p` and `member` must match, so that values from subsystems belong to the same point as the
    // system's own. The lambda refers to `system` and `subsystems`, which must outlive the
    // evaluators.
    ExpressionEvaluator point(System const& system, SubsystemResults const& subsystems, double p,
                              Constant PerturbedValue::*member) const
    {
        auto const inInstance = [&system, &subsystems, member](SubsystemValuePath const& path) {
            auto const& values = data_of_instance<PerturbedValues>(system, subsystems, path.subsystemId());
            return values.at(path.valuePath()).*member;
        };
        return recursive_evaluator(mValues, system.notes(), mTypes, mTypes.provider(), p, inInstance);
    }

    // Declaration order is initialization order: the factories come before the lookup that borrows
    // them, and the lookup and types before the evaluators, because `point` reads both.
    SecondaryVariableFactory mDerivatives;
    SecondaryVariableFactory mProtected;
    ValueLookup mValues;
    ExpressionType mTypes;
    Differentiate mDifferentiate;
    Protect mProtect;
    ExpressionEvaluator mNominal;
    ExpressionEvaluator mPlus;
    ExpressionEvaluator mMinus;
};

SubsystemTransformResult scaleEquations(System const& system, ExpressionType const& types,
                                        SubsystemResults const& subsystems)
{
    // One instance serves all equations, so definitions made for one residual can be used by the
    // next. The scales are positive and finite, so dividing by them does not move the roots.
    Scales const scales(system, types, subsystems);
    Vector<Equation> equations = mapEquations(
        system.equations(), [&](Expression const& residual) { return residual / scales.of(residual); });

    // These are the values that `unknowns_of` and `point` look up when an enclosing system is
    // scaled; a variable without the flag stays unknown to it.
    PerturbedValues interface;
    for (auto const& [path, value] : system.values()) {
        auto const* variable = value.getIf<Continuous>();
        if (variable && hasFlag(value, MFFlagStrings::interfaceFlag()))
            interface.insert(path, scales.evaluate(variable->initial_value()));
    }
    return {system.withEquations(std::move(equations)), interface};
}

} // namespace

SystemBundle ApplyJacobianScaling::operator()(SystemBundle bundle,
                                              SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"ApplyJacobianScaling"}, mProvider,
        [](System const& system, ExpressionType const& types, SubsystemResults const& subsystems) {
            return scaleEquations(system, types, subsystems);
        });
}

// Passes empty subsystem results, so the system must have no subsystem instances. The interface
// values are dropped, as no enclosing system needs them.
System ApplyJacobianScaling::operator()(System const& system) const
{
    return scaleEquations(system, system_types(system, mProvider), {}).system;
}

} // namespace mf::core
