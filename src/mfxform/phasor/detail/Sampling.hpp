#pragma once

// Evaluating expressions at the sample times of one period.

#include "mfxform/phasor/PhasorTransform.hpp"
#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/expr/LowerTimeDerivative.hpp"
#include "mfxform/platform/expr/SimplifyExpression.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::phasor {

using SamplePoints = PhasorTransform::Result::SamplePoints;

/// Differentiates and simplifies the expressions of one system.
struct Calculus {
    Calculus(System const& system, Provider const& provider)
        : lower(system_types(system, provider), system_variabilities(system)), simplify(lower.typeChecker())
    {
    }

    LowerTimeDerivative lower;
    SimplifyExpression simplify;
};

/// Recognises an order comparison such as time > 1, whose sides both move at a constant or parametric rate.
/// It switches once and for all, so it is neither a source nor to be sampled.
class SlowComparisons {
public:
    SlowComparisons(ValueMap values, Calculus calculus);

    bool operator()(Expression const& e);

private:
    bool isSlow(Expression const& side);
    Expression bare(Expression const& tagOrReference);

    ValueMap mValues;
    Calculus mCalculus;
    DefinitionMemo<Expression> mDefinitions;
    NodeMemo<bool> mAnswers;
    Rewriter mBare; // without tags and intermediates
};

/// One time of the period.
struct Instant {
    double time;
    double weight;
    /// For each intermediate, the one that has its value at this time: a copy, or itself.
    HashMap<ValuePath, ValuePath> intermediates;
};

using Instants = std::vector<Instant>;

Instants instants_at(SamplePoints const& points);

/// Gives each intermediate that depends on the time a copy for each instant, and enters it there.
/// Needs sorted values.
System create_sampled_intermediates(System const& system, Instants& instants, SecondaryVariableFactory copies,
                                    Provider const& provider);

/// Replaces each integral by its window times the weighted sum of the samples of its integrand.
System average_integrals(System const& system, Instants const& instants, Calculus const& calculus,
                         ExpressionEvaluator const& constants);

/// Replaces each equation outside the time domain by its samples.
System sample_equations(System const& system, std::vector<bool> const& isTimeDomain, Instants const& instants,
                        Calculus const& calculus);

} // namespace mf::core::phasor
