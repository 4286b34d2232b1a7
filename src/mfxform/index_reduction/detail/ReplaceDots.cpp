#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/VariableScan.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

#include <algorithm>

namespace mf::core::index_reduction {
namespace {

using math::core::SparseMatrix;
using Numbers = std::vector<std::size_t>;

/// Lists Dots, also those in intermediates. They are all of the first order by now.
VariableScan dot_scan(System const& system, ScalarView const& view)
{
    return VariableScan(ways_to_a_dot(system.values()), [&view](Expression const& e, VariableScan& scan) {
        if (e.is(Kind::Dot))
            scan.add({PathAndOrder::of(e)});
        else if (e.is(op::Id::MatrixProduct))
            scan.visit(view.expandProduct(e));
        else if (!e.is(Kind::Reference))
            scan.operands(e);
        else if (Value const& value = view.value(e.path()); value.is<Intermediate>())
            scan.definition(e.path(), [&] { return *value.definition(); });
    });
}

/// The Dot of each of the variables is left in one new equation only, which gives it a name.
System with_named_dots(System const& system, std::vector<ValuePath> const& variables, std::string_view base)
{
    if (variables.empty())
        return system;

    auto factory = TracedSecondaryVariableFactory::build(system, base);
    HashMap<ValuePath, Expression> names;
    Vector<Equation> equations;
    for (ValuePath const& variable : variables) {
        Expression const name = factory(derived_variable(system.values(), variable));
        names.emplace(variable, name);
        equations.emplace_back(name - Dot(variable));
    }

    Rewriter replace = dot_rewriter([&](Dot const& e) -> Expression {
        auto const found = names.find(e.id().local());
        return found == names.end() ? e : found->second;
    });
    equations.append(mapEquations(system.equations(), replace));
    return system.withValues(factory.incorporateCopy(map_intermediates(system.values(), replace)))
        .withEquations(equations);
}

/// The structure of the mass matrix, without its empty rows and columns.
struct DotIncidence {
    PathSet variables; // in the order of first appearance
    SparseMatrix equationsByVariables;
};

DotIncidence find_dot_incidence(System const& system, Provider const& provider)
{
    ScalarView const view(system.values(), provider);
    VariableScan dotsOf = dot_scan(system, view);
    PathSet variables;
    std::vector<SparseMatrix::Element> entries;
    std::size_t rows = 0;
    for (Equation const& equation : system.equations()) {
        Occurrences const dots = dotsOf(equation.expression());
        for (Occurrence const& dot : dots) {
            variables.insert(dot.variable.path);
            entries.push_back({rows, *variables.position(dot.variable.path), 1.0});
        }
        rows += !dots.empty();
    }
    return {variables, SparseMatrix(rows, variables.size(), entries)};
}

/// For too few equations: the variables that a maximum matching leaves over. Each brings an equation.
std::optional<Numbers> unmatched_variables(SparseMatrix const& incidence)
{
    auto const blocks = incidence.dmperm();
    if (blocks.structuralRank() != incidence.m())
        return std::nullopt;
    return Numbers(blocks.q.begin(), blocks.q.end() - incidence.m());
}

/// For too many equations: all variables of one equation after the other, the overdetermined part
/// first. Each brings an equation, until enough others are left without any Dot.
std::optional<Numbers> overdetermined_variables(SparseMatrix const& incidence)
{
    SparseMatrix const variablesOf = incidence.transpose();
    auto const blocks = variablesOf.dmperm();
    if (blocks.structuralRank() != incidence.n())
        return std::nullopt;

    Numbers dotsLeft(incidence.m());
    for (std::size_t equation = 0; equation < dotsLeft.size(); ++equation)
        dotsLeft[equation] = variablesOf.column(equation).size();
    std::vector<bool> isChosen(incidence.n());
    Numbers chosen;

    // Each variable that is not chosen keeps its matched equation, so the count never falls below the
    // goal; and it is there at the latest when all are chosen.
    std::size_t withDots = incidence.m();
    for (auto next = blocks.q.begin(); withDots != incidence.n(); ++next) {
        for (int const variable : variablesOf.column(*next).rows) {
            if (isChosen[variable])
                continue;
            isChosen[variable] = true;
            chosen.push_back(variable);
            ++withDots;
            for (int const equation : incidence.column(variable).rows)
                withDots -= --dotsLeft[equation] == 0;
        }
    }
    return chosen;
}

} // namespace

System replace_repeated_input_dots(System const& system, Provider const& provider,
                                   PathSet const& inputDerivatives)
{
    if (inputDerivatives.empty())
        return system;

    ScalarView const view(system.values(), provider);
    VariableScan dotsOf = dot_scan(system, view);
    PathSet repeated;
    PathSet single;
    for (Equation const& equation : system.equations())
        for (auto const& [dot, isRepeated] : dotsOf(equation.expression()))
            if (inputDerivatives.contains(dot.path))
                (isRepeated ? repeated : single).insert(dot.path);

    std::vector<ValuePath> variables(repeated.begin(), repeated.end());
    std::erase_if(variables, [&](ValuePath const& variable) { return single.contains(variable); });
    return with_named_dots(system, variables, "ir_replaced_input_dot_");
}

std::optional<System> replace_surplus_dots(System const& system, Provider const& provider)
{
    auto const [variables, incidence] = find_dot_incidence(system, provider);
    if (incidence.m() == incidence.n())
        return system;
    std::optional<Numbers> chosen =
        incidence.m() < incidence.n() ? unmatched_variables(incidence) : overdetermined_variables(incidence);
    if (!chosen)
        return std::nullopt;

    std::ranges::sort(*chosen);
    std::vector<ValuePath> paths;
    for (std::size_t const number : *chosen)
        paths.push_back(variables.nth(number));
    return with_named_dots(system, paths, "ir_replaced_dot_");
}

} // namespace mf::core::index_reduction
