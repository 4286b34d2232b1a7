/*
 * Rewrites a system so that continuous variables outside the time domain become an offset plus a
 * cosine and a sine amplitude at one frequency. A Substituter first picks the variables and names
 * their parts, then rewrites the expressions, and last exchanges the entries of the value map and
 * sorts it. The rewriting looks paths up in the table that the first step fills, so this order is
 * fixed. With an angular frequency of 0 only the offsets stand for the variables, and no sinusoid
 * is made.
 */
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/freqtime/FreqTimeMessages.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/phasor/detail/Gain.hpp"
#include "mfxform/phasor/detail/Stages.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core::phasor {
namespace {

/// The oscillation that all variables share.
struct Harmonic {
    // Both sinusoids are defined once in the factory, and the phasors refer to them. Members are
    // initialised in the order of declaration, so angle must stay ahead of cosine and sine.
    Harmonic(double omega, SecondaryVariableFactory& factory)
        : frequency(omega / twoPi),
          angle(omega * Time()),
          cosine(factory(Intermediate(cos(angle)))),
          sine(factory(Intermediate(sin(angle))))
    {
    }

    // In cycles, not radians: an omega of 314.16 gives 50. Transfer functions are evaluated at
    // this value.
    double frequency;
    Expression angle;
    Expression cosine; // references to intermediates
    Expression sine;
};

/// What stands for one variable: d + a*cos(wt) + b*sin(wt), or d alone.
struct Phasor {
    Phasor(ValuePath const& variable, std::optional<Harmonic> const& harmonic)
        : d(variable.withSuffix("_phasor_d")),
          a(variable.withSuffix("_phasor_a")),
          b(variable.withSuffix("_phasor_b")),
          form(harmonic ? sum_of({d, a * harmonic->cosine, b * harmonic->sine}) : d)
    {
    }

    // Must stay ahead of form, which is built from them.
    ValuePath d, a, b;
    Expression form;
};

// Meant for one run, since its tables fill up on the way. It refers to the system and types, which
// must outlive it, and mMayOscillate captures this, so an instance must not be copied or moved.
class Substituter {
public:
    Substituter(System const& system, ExpressionType const& types, double omega)
        : mSystem(system),
          mTypes(types),
          mSinusoids(SecondaryVariableFactory::build(system, "phasor_sinusoidals_"))
    {
        if (omega != 0)
            mHarmonic.emplace(omega, mSinusoids);
    }

    Substitution run(HashSet<ValuePath> const& timeVariables)
    {
        choosePhasors(timeVariables);
        Rewriter substitute(only(Kind::Reference, Kind::Dot, Kind::TransferFunction),
                            [this](Expression const& e, Rewriter&) { return substituted(e); });
        // From here the expressions use the new names while the values still have the old ones,
        // until expanded() renames them.
        System const rewritten = mapSystem(mSystem, substitute);

        Substitution result;
        // The sinusoids enter the map ahead of the forms that refer to them.
        for (auto const& [path, value] : mSinusoids.values())
            result.map.emplace(path, *value.definition());
        result.phasorVariables.reserve(3 * mPhasors.size());
        for (auto const& [path, phasor] : mPhasors) {
            result.map.emplace(path, phasor.form);
            result.phasorVariables.insert({phasor.d, phasor.a, phasor.b});
        }
        // The parents come first, because they are looked up by the variables' old names, which
        // expanded() drops.
        ValueMap values = expanded(withOffsetsAsParents(rewritten.values(), result.map));
        mSinusoids.incorporate(values);
        result.system = rewritten.withValues(SortValues{}(values));
        return result;
    }

private:
    void choosePhasors(HashSet<ValuePath> const& timeVariables)
    {
        for (auto const& [path, value] : mSystem.values()) {
            if (value.is<Delayed>())
                foundation::core::diag::terminate("Phasor transform should run before delay lowering",
                                                  "PhasorTransform");
            if (!value.is<Continuous>())
                continue;
            // Tested before timeVariables, so a tuple is rejected even if it would stay in the
            // time domain.
            if (mTypes(path).isTuple())
                throw_message(messages::PhasorUnsupportedVariableType(to_user_string(path)));
            if (!timeVariables.contains(path))
                mPhasors.insert(path, Phasor(path, mHarmonic));
        }
    }

    // Anything without a phasor, such as a time-domain variable, comes back unchanged.
    Expression substituted(Expression const& e) const
    {
        if (e.is(Kind::TransferFunction))
            return response(e.get<TransferFunction>());
        Phasor const* phasor = mPhasors.find(used_path(e).local());
        if (!phasor)
            return e;
        if (e.is(Kind::Reference))
            return phasor->form;
        std::size_t const level = e.get<Dot>().level();
        // With a harmonic the form is a sum, which dot() cannot take, so the whole sum goes into a
        // Der. Without one the form is a plain reference to d, and a Dot of it will do.
        return mHarmonic ? Der(level, phasor->form) : dot(phasor->form, level);
    }

    bool isOscillation(Expression const& e) const
    {
        return e.is(Kind::Time) || (e.is(valueUses) && mPhasors.contains(used_path(e).local()));
    }

    /// What does not oscillate sees only the gain at frequency 0.
    Expression response(TransferFunction const& h) const
    {
        Type const type = mTypes(h.id());
        auto const through = [&](Function const& part, double frequency, ValuePath const& signal) {
            return amplified(FunctionExpansion{}(FunctionCall(part, {frequency})), signal, type);
        };
        Phasor const* x = mPhasors.find(h.id());
        // An intermediate has no amplitudes to apply the gain to, and must not pass for a constant.
        if (!x && mHarmonic && mMayOscillate(h.id()))
            throw_message(xform_message("TransferFunctionNotSupported"));
        // Without a phasor the gain at 0 applies to the signal itself, under its own name.
        Expression const offset = through(h.real(), 0, x ? x->d : h.id());
        if (!x || !mHarmonic)
            return offset;

        double const f = mHarmonic->frequency;
        Expression const c = cos(mHarmonic->angle), s = sin(mHarmonic->angle);
        // With a gain R + jI, a*cos becomes a*(R*cos - I*sin) and b*sin becomes b*(I*cos + R*sin).
        // For R = 0 and I = -1, a quarter period of lag, they give a*sin and -b*cos.
        return sum_of({offset, through(h.real(), f, x->a) * c - through(h.imag(), f, x->a) * s,
                       through(h.imag(), f, x->b) * c + through(h.real(), f, x->b) * s});
    }

    /// What was made from a variable now counts as made from its offset.
    ValueMap withOffsetsAsParents(ValueMap const& values, Result::SubstitutionMap const& inOrder) const
    {
        std::vector<Replacement> replacements;
        for (auto const& entry : inOrder)
            if (Phasor const* phasor = mPhasors.find(entry.first))
                replacements.push_back({entry.first, {phasor->d, values.at(entry.first)}});
        return update_transforminfo(values, replacements);
    }

    /// The offset inherits all that was said of the variable.
    ValueMap expanded(ValueMap const& values) const
    {
        ValueMap result;
        // A phasor turns one entry into three, hence two more for each; the rest is room for the
        // sinusoids that run() adds afterwards.
        result.reserve(values.size() + 2 * mPhasors.size() + mSinusoids.values().size());
        auto const add = [&](ValuePath const& path, Value const& value) {
            if (!result.insert(path, value))
                throw_name_taken(path);
        };
        for (auto const& [path, value] : values) {
            Phasor const* phasor = mPhasors.find(path);
            // The variable's value moves to d whole, so its old name disappears from the map.
            add(phasor ? phasor->d : path, value);
            if (!phasor)
                continue;
            // The amplitudes take only the absolute tolerance from the variable, and their
            // transform information points to d. The get is valid because choosePhasors() admits
            // nothing but Continuous values.
            Value const amplitude =
                Continuous(Priority::None, make_constant(mTypes(path)), value.get<Continuous>().abstol(), {},
                           {}, {}, make_transforminfo(TransformType::PhasorTransform, phasor->d, value));
            add(phasor->a, amplitude);
            add(phasor->b, amplitude);
        }
        return result;
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    SecondaryVariableFactory mSinusoids;
    std::optional<Harmonic> mHarmonic;
    qvf::SequenceMap<ValuePath, Phasor> mPhasors;
    // The lambda reads mPhasors when it is called, so response() must not ask before
    // choosePhasors() has run.
    ExpressionPredicate mMayOscillate =
        holding(ExpressionPredicate([this](Expression const& e) { return isOscillation(e); }), mSystem);
};

} // namespace

Substitution substitute_phasors(System const& system, ExpressionType const& types,
                                HashSet<ValuePath> const& timeVariables,
                                std::vector<double> const& angularFrequencies)
{
    // The list must not be empty. Validation gives {0} or {0, 2*pi*base}, so the last entry is
    // either 0 or the one harmonic.
    return Substituter(system, types, angularFrequencies.back()).run(timeVariables);
}

void throw_name_taken(ValuePath const& path)
{
    throw_message(
        messages::FrequencyTimeReservedVariableSuffix(qvf::ustring_to_utf8_string(to_user_string(path))));
}

} // namespace mf::core::phasor
