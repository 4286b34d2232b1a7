/*
 * Adds to each observable with the Branch flag three more: its mean over one period, and the means
 * of its products with the cosine and the sine of the base frequency. The means are written as
 * Integ nodes, which average_integrals later turns into sums over the samples, so this stage must
 * run before that one.
 */
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/phasor/detail/Stages.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core::phasor {

ObservableMap with_branch_observables(ObservableMap const& observables, double baseFrequency,
                                      HashSet<ValuePath> const& timeVariables)
{
    Expression const angle = twoPi * baseFrequency * Time();
    // With a base frequency of 50 the window is 0.02, and a constant 3 gives 50 * 3 * 0.02 = 3.
    auto const mean = [&](Expression const& e) { return baseFrequency * Integ(e, 1 / baseFrequency); };

    ObservableMap result;
    auto const add = [&](ValuePath const& path, Observable const& observable) {
        if (!result.insert(path, observable))
            throw_name_taken(path);
    };
    for (auto const& [path, y] : observables) {
        ObservableFlags const domain = timeVariables.contains(path) ? 0U : ObservableFlags::FrequencyDomain;
        add(path, y.withFlags((y.flags().value() & ~ObservableFlags::Branch) | domain.value()));
        if (!y.flags().has(ObservableFlags::Branch))
            continue;

        Observable const offset = y.withFlags(domain.with(ObservableFlags::Branch));
        // Only the mean keeps the initial value; the factor 0 gives the other two a zero of the
        // same shape.
        Observable const amplitude = offset.withInitialValue(0 * y.initial_value());
        add(path.withSuffix("_branch_d"), offset.withExpression(mean(y.expression())));
        add(path.withSuffix("_branch_re_1"), amplitude.withExpression(mean(y.expression() * cos(angle))));
        add(path.withSuffix("_branch_im_1"), amplitude.withExpression(mean(y.expression() * sin(angle))));
    }
    return result;
}

} // namespace mf::core::phasor
