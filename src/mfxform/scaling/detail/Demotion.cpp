// What becomes of the states of which elements turn algebraic, and of the uses of those states.

#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core::irhc {
namespace {

using Positions = std::vector<std::uint64_t>;

/// The variable for some of the elements of a state.
Continuous part_of(ValuePath const& path, Continuous const& state, Positions const& positions,
                   ExpressionType const& types)
{
    // A bound of one element holds for all.
    auto const select = [&](Expression const& whole) {
        return types(whole).numElements() == 1 ? whole : block_index_of(whole, positions);
    };
    Continuous const part = state.withInitialValue(select(state.initial_value()))
                                .withInfo(make_transforminfo(TransformType::Irhc, path, state));
    std::optional<Range> const& range = state.initial_range();
    return range ? part.withInitialRange(Range(select(range->min()), select(range->max()))) : part;
}

// Collects the outcome in mResult, which starts with the values and observables of the system. It
// keeps a reference to the form, which must outlive it, and serves for one call, since `demote`
// moves the result out.
class Demoter {
public:
    explicit Demoter(LinearForm const& form)
        : mForm(form),
          mAlgebraicParts(TracedSecondaryVariableFactory::build(form.system, "alg")),
          mDifferentialParts(TracedSecondaryVariableFactory::build(form.system, "diff")),
          mResult{form.system.values(), form.system.observables(), {}, {}, {}}
    {
    }

    Demotion demote(math::core::Flags const& staysDifferential) &&
    {
        for (VariableBlock const& state : mForm.states.blocks()) {
            Positions algebraic, differential;
            // The flags count scalars over all states, the positions within this one. With first =
            // 4, count = 3 and flags 1, 0, 1 from there on, the differential positions are 0 and
            // 2, and the algebraic one is 1.
            for (std::size_t k = 0; k < state.count; ++k)
                (staysDifferential[state.first + k] ? differential : algebraic).push_back(k);

            if (algebraic.empty())
                mResult.untouched.insert(state.path);
            else if (differential.empty())
                flagObservable(state.path.local());
            else
                split(state.path.local(), algebraic, differential);
        }
        return std::move(mResult);
    }

private:
    // The variable keeps its path and its definition in the values; without an observable of that
    // path nothing is marked.
    void flagObservable(ValuePath const& path)
    {
        if (Observable const* observable = mForm.system.observables().find(path))
            mResult.observables.assign(
                path, observable->withFlags(observable->flags().with(ObservableFlags::DemotedState)));
    }

    // Replaces a state by two variables and an intermediate that puts them together again. For
    // algebraic {1} and differential {0, 2}, the elements are diff[0], alg[0], diff[1], counted
    // from 0.
    void split(ValuePath const& path, Positions const& algebraic, Positions const& differential)
    {
        Continuous const& state = mForm.system.values().at(path).get<Continuous>();
        bool const isInterface = hasFlag(state, MFFlagStrings::interfaceFlag());
        Expressions elements(algebraic.size() + differential.size());

        auto const addPart = [&](SecondaryVariableFactory& factory, Positions const& positions) {
            Continuous const part = part_of(path, state, positions, mForm.types);
            ValuePath const name = factory(part);
            mResult.values.insert(name, part);
            // A system that holds an instance has to know the type of the new variable when it
            // refers to it.
            if (isInterface)
                mResult.data.interfaceVariableTypes.insert(name, mForm.types(part.initial_value()));
            for (std::size_t k = 0; k < positions.size(); ++k)
                elements[positions[k]] = ToArray(scalar_index_of(name, k));
            return name;
        };
        // Both calls must come before the whole is built, as each fills its own share of the
        // elements. The differential part is remembered by the old path, under which the explicit
        // equations look up whose Dot to take.
        addPart(mAlgebraicParts, algebraic);
        mResult.differentialParts.emplace(path, addPart(mDifferentialParts, differential));

        Expression const whole =
            Reshape(Concatenate(elements, Concatenate::vertically), mForm.types(path).size());
        // Keeps the path and the shape, so that plain uses of the state need no rewriting. Its Dot
        // is the exception, which `assemble` deals with.
        mResult.values.assign(path, Intermediate(whole));
        if (isInterface)
            mResult.data.interfaceReplacements.insert(path, whole);
    }

    LinearForm const& mForm;
    TracedSecondaryVariableFactory mAlgebraicParts;
    TracedSecondaryVariableFactory mDifferentialParts;
    Demotion mResult;
};

/// A state that was split is an intermediate now, and has no Dot. Drops the intermediates that lead to
/// one, and gives nothing if anything else does.
std::optional<System> without_dots_of_split_states(System const& system, Demotion const& demotion)
{
    // Declared ahead because the two predicates call each other. It is empty until the assignment
    // below, so nothing may call isSuchDot before that.
    ExpressionPredicate reachesDot;
    auto const isSuchDot = [&](Expression const& e) {
        if (!e.is(only(Kind::Dot, Kind::TransferFunction)))
            return false;
        GeneralValuePath const path = used_path(e);
        // Besides the Dot of a split state itself, this finds a Dot or transfer function of a
        // value whose definition leads to such a Dot.
        return (e.is(Kind::Dot) && demotion.differentialParts.contains(path)) || reachesDot(Expression(path));
    };
    reachesDot = holding(ExpressionPredicate(isSuchDot), system);

    System const pruned =
        system.withValues(system.values().filtered([&](ValuePath const& path, Value const& value) {
            // Whatever uses a dropped intermediate reaches the Dot as well. It is therefore
            // dropped too, or makes the check below refuse the system.
            return !value.is<Intermediate>() || !reachesDot(path);
        }));
    bool isNeeded = false;
    for_each_expression(pruned, [&](Expression const& e) { isNeeded = isNeeded || reachesDot(e); });
    return isNeeded ? std::nullopt : std::optional(pruned);
}

} // namespace

Demotion demote_states(LinearForm const& form, math::core::Flags const& staysDifferential)
{
    return Demoter(form).demote(staysDifferential);
}

std::optional<System> assemble(System const& input, Demotion const& demotion, Vector<Equation> equations)
{
    // The new equations must be in place before the search for Dots, since the old ones can hold
    // the Dot of a split state and would make it fail.
    std::optional<System> system = input.withValues(demotion.values)
                                       .withObservables(demotion.observables)
                                       .withEquations(std::move(equations));
    if (!demotion.differentialParts.empty())
        system = without_dots_of_split_states(*system, demotion);
    // The intermediate of a split state refers to variables that were inserted after its path,
    // hence the sorting at the end.
    return system ? std::optional(SortValues{}(*system)) : std::nullopt;
}

} // namespace mf::core::irhc
