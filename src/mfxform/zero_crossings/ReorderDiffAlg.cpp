/*
 * Groups equations by the Dots they hold, then values by what the equations turned out to use.
 * splitEquations drives it: the visitor names the variables whose Dots occur in an equation, which
 * gives the equation its group and adds to the count of each variable, and check_counts compares
 * the sums at the end. The call on a system joins the groups into new lists, while the call on a
 * bundle runs the split just for its checks. One visitor serves all equations of a system, so
 * results for shared nodes and intermediates are reused.
 */
#include "mfxform/zero_crossings/ReorderDiffAlg.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/zero_crossings/detail/NumberSets.hpp"

#include <array>

namespace mf::core {
namespace {

using zero_crossings::NumberSets;

/// Finds the variables whose Dots an expression holds.
class DifferentialVisitor {
public:
    // Holds a reference, so the system must outlive the visitor.
    explicit DifferentialVisitor(System const& system) : mSystem(system) {}

    std::vector<ValuePath> operator()(Expression const& e)
    {
        std::vector<ValuePath> paths;
        for (std::size_t const number : mSets.members(visit(e)))
            paths.push_back(mVariables.nth(number));
        return paths;
    }

private:
    using Set = NumberSets::Set;

    Set visit(Expression const& e)
    {
        return mNodes.ifShared(e, [&] { return ofNode(e); });
    }

    // A Dot ends the descent with one variable, a reference continues in its definition, and a
    // node without a case of its own unites what its operands hold.
    Set ofNode(Expression const& e)
    {
        switch (e.id()) {
        case Kind::Dot:
            return NumberSets::single(zero_crossings::number_in(mVariables, used_path(e).local()));
        case Kind::Reference: return ofReference(e.path());
        case Kind::Conditional: return ofConditional(e);
        // notLowered does not return, so none of these cases runs on into the next.
        case Kind::Der:
            notLowered("All derivatives are required to be expanded before calling ReorderDiffAlg");
        case Kind::Integ:
            notLowered("All Integ operators are required to be eliminated before calling ReorderDiffAlg");
        case Kind::TransferFunction:
            notLowered("All transfer_function operators are required to be eliminated before calling "
                       "ReorderDiffAlg");
        default: break;
        }
        Set all = NumberSets::empty;
        for (Expression const& operand : e.operands())
            all = mSets.united(all, visit(operand));
        return all;
    }

    // A path that is no intermediate adds nothing, since using a variable does not make it
    // differential. If d is defined as Dot(x), an equation that uses d yields x.
    Set ofReference(ValuePath const& path)
    {
        Expression const* definition = intermediate_definition(mSystem.values(), path);
        return definition ? mIntermediates(path, [&] { return visit(*definition); }) : NumberSets::empty;
    }

    // The branches must agree because an equation has one group and one set of counts, whichever
    // branch is taken. Dot(x) + 1 against 2*Dot(x) gives {x}; Dot(x) against Dot(y), or against a
    // plain number, throws.
    Set ofConditional(Expression const& e)
    {
        auto const conditional = e.get<Conditional>();
        Set const onThen = visit(conditional.thenValue());
        if (visit(conditional.elseValue()) != onThen)
            throw_message(xform_message("InconsistentDifferentialVariablesInConditional"), mSystem.notes(),
                          {top_origin(conditional.condition())});
        return onThen;
    }

    [[noreturn]] static void notLowered(std::string_view message)
    {
        foundation::core::diag::terminate(message, "ReorderDiffAlg");
    }

    System const& mSystem;
    // Kept from call to call, as the remembered sets hold numbers that are looked up here.
    qvf::SequenceSet<ValuePath> mVariables;
    NumberSets mSets;
    NodeMemo<Set> mNodes;
    DefinitionMemo<Set> mIntermediates;
};

/// The parts of the new order, for equations and values alike.
enum Group { Parametric, TimeDifferential, Differential, Algebraic, groupCount };

// Serves equations and variables alike, so the same flag moves either ahead of the other
// differential ones.
Group differential_group(Flags const& flags)
{
    return hasFlag(flags, MFFlagStrings::timeFlag()) ? TimeDifferential : Differential;
}

struct DifferentialSplit {
    /// For each differential variable, the number of scalar equations that hold its Dot.
    std::map<ValuePath, std::size_t> equationCounts;
    // The Parametric entry stays empty, because equations go only to the other groups; it lets one
    // Group index serve equations and values.
    std::array<Vector<Equation>, groupCount> equations;
};

// The test per variable finds what a balanced total hides. Let x have 3 elements, y and z one
// each, with a scalar equation in Dot(x) and two equations of 2 elements in Dot(y) and Dot(z). The
// totals are 5 and 5, yet x has a count of 1 where 3 are needed, so it throws.
void check_counts(DifferentialSplit const& split, std::size_t equationElements, System const& system,
                  ExpressionType const& types)
{
    std::size_t variableElements = 0;
    for (auto const& entry : split.equationCounts)
        variableElements += types(entry.first).numElements();
    if (equationElements != variableElements)
        throw_message(xform_message("DifferentNumberOfDifferentialEquationsAndVariables"));

    for (auto const& [path, count] : split.equationCounts)
        if (count < types(path).numElements())
            throw_message(xform_message("InsufficientNumberOfDifferentialEquations"), system.notes(),
                          {{xform_message("VariableDeclaration"),
                            system.values().at(path).get<Continuous>().origin()}});
}

DifferentialSplit splitEquations(System const& system, ExpressionType const& types)
{
    DifferentialVisitor differentialVariables(system);
    DifferentialSplit split;
    std::size_t equationElements = 0;
    for (Equation const& equation : system.equations()) {
        std::vector<ValuePath> const variables = differentialVariables(equation.expression());
        split.equations[variables.empty() ? Algebraic : differential_group(equation.flags())].push_back(
            equation);
        if (variables.empty())
            continue;

        std::size_t const elements = types(equation.expression()).numElements();
        std::size_t variableElements = 0;
        for (ValuePath const& path : variables) {
            variableElements += types(path).numElements();
            // Each variable is credited with the whole equation: 2 elements with Dot(x) and Dot(y)
            // add 2 to both. The counts therefore overlap, and the total has to be kept apart in
            // equationElements.
            split.equationCounts[path] += elements;
        }
        // An equation of 3 elements whose only Dot is that of a scalar fails here, where its own
        // origin can still be reported; the totals carry none.
        if (elements > variableElements)
            throw_message(xform_message("InsufficientNumberOfDifferentialVariables"), system.notes(),
                          {reportable_origin(equation.expression())});
        equationElements += elements;
    }
    check_counts(split, equationElements, system, types);
    return split;
}

ValueMap reordered_values(ValueMap const& values, DifferentialSplit const& split)
{
    ExpressionVariability const variabilities = system_variabilities(values);
    std::array<ValueMap, groupCount> groups;
    for (auto const& [path, value] : values) {
        // An entry in equationCounts is what makes a value differential, and constants and
        // parameters are taken out before that is asked. Whatever is left counts as Algebraic,
        // intermediates that vary included.
        Group const group = variabilities(path) <= Variability::Parametric ? Parametric
                            : split.equationCounts.contains(path)
                                ? differential_group(value.get<Continuous>().flags())
                                : Algebraic;
        groups[group].insert(path, value);
    }
    ValueMap reordered;
    // The array follows the order of Group, so joining it from front to back gives the new order.
    for (ValueMap const& group : groups)
        reordered.append(group);
    return reordered;
}

} // namespace

SystemBundle ReorderDiffAlg::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    // The split itself is discarded, since only its exceptions matter here.
    check_bundle(bundle, context, unrecorded(), mProvider,
                 [](System const& system, ExpressionType const& types) { splitEquations(system, types); });
    return bundle;
}

System ReorderDiffAlg::operator()(System const& system) const
{
    // All checks have passed before anything is rearranged, and both lists come from this one
    // split.
    DifferentialSplit const split = splitEquations(system, system_types(system, mProvider));
    Vector<Equation> equations;
    for (Vector<Equation> const& group : split.equations)
        equations.append(group);
    return system.withValues(reordered_values(system.values(), split)).withEquations(std::move(equations));
}

} // namespace mf::core
