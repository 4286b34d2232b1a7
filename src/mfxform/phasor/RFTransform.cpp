/*
 * Replaces delays and transfer functions by references to new variables and collects the equations
 * that tie these to the rest of the system. The rewriter hands each operator it meets to a
 * lowering method, which takes variables from the factory, appends to the shared list of equations
 * and returns the variable that stands for the operator. Only after all parts have been mapped are
 * the new variables and the list put into the system.
 */
#include "mfxform/phasor/RFTransform.hpp"

#include "mfxform/frame/NewVariables.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/phasor/detail/Gain.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {
namespace {

using phasor::amplified;

constexpr KindSet loweredKinds = only(Kind::Delay, Kind::TransferFunction);

// Holds the state of a single run: run() moves the equations out and so needs an rvalue. The
// system is kept by reference and must outlive the object.
class RFLowering : DomainTags {
public:
    RFLowering(System const& system, Provider const& provider)
        : mSystem(system),
          mTypes(system_types(system, provider)),
          mFactory(TracedSecondaryVariableFactory::build(system, "rf_complex_"))
    {
    }

    System run() &&
    {
        // Equations made during this call enter the list before the loop adds the rewritten ones;
        // those made for asserts and zero crossings follow at the end.
        System lowered = mapSystem(mSystem, mLower, Parts::Values | Parts::Observables | Parts::Equations);
        for (Equation const& equation : lowered.equations())
            mEquations.push_back(equation);
        lowered = mapSystem(lowered, mLower, Parts::Asserts | Parts::Zcs);

        ValueMap values = mFactory.values();
        values.append(lowered.values());
        return lowered.withValues(std::move(values)).withEquations(std::move(mEquations));
    }

private:
    // The operands go into the new equations without another pass of the rewriter, which is why an
    // operator inside another one stays.
    Expression lower(Expression const& e)
    {
        return e.is(Kind::Delay) ? lowerDelay(e.get<Delay>())
                                 : lowerTransferFunction(e.get<TransferFunction>());
    }

    Expression lowerDelay(Delay const& delay)
    {
        Value const variable = newVariable(mTypes(delay.expression()));
        Expression const in = mFactory(variable);
        Expression const out = mFactory(variable);
        mEquations.emplace_back(in - delay.expression());
        add(sum_of({out, 2 * in, delay.tau()}), domainTagDelay());
        return out;
    }

    Expression lowerTransferFunction(TransferFunction const& h)
    {
        Type const type = mTypes(h.id());
        Value const variable = newVariable(type);
        Expression const x = h.id();
        Expression const xi = mFactory(variable);
        Expression const yr = mFactory(variable);
        Expression const yi = mFactory(variable);

        Expression const re = FunctionCall(h.real(), {Time()}), im = FunctionCall(h.imag(), {Time()});
        // These are the two parts of (re + j*im) * (x + j*xi). With re = 2, im = 1, x = 3 and xi =
        // 4, yr is 6 - 4 = 2 and yi is 8 + 3 = 11.
        add(yr - (amplified(re, x, type) - amplified(im, xi, type)), domainTagFrequencyRe());
        add(yi - (amplified(re, xi, type) + amplified(im, x, type)), domainTagFrequencyIm());
        add(sum_of({1 * x, 2 * xi, 3 * yr, 4 * yi, h.tau() * Time()}), domainTagComplex());
        return yr;
    }

    Continuous newVariable(Type const& type) const
    {
        return Continuous(Priority::None, make_constant(type), defaultAbstol, {}, {}, {},
                          make_transforminfo(TransformType::RFTransform, mLower.origin(), mSystem.notes()));
    }

    void add(Expression const& residual, qvf::ZtId domain)
    {
        mEquations.emplace_back(residual, Flags{domain});
    }

    System const& mSystem;
    ExpressionType mTypes;
    TracedSecondaryVariableFactory mFactory;
    Vector<Equation> mEquations;
    Rewriter mLower{loweredKinds, [this](Expression const& e, Rewriter&) { return lower(e); },
                    /*perOccurrence=*/loweredKinds};
};

} // namespace

System RFTransform::operator()(System const& system) const
{
    return RFLowering(system, mProvider).run();
}

} // namespace mf::core
