#include "mfxform/phasor/detail/Stages.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/math/Matching.hpp"

#include <algorithm>

namespace mf::core::phasor {
namespace {

using math::core::SparseMatrix;
using math::core::unmatched;
using Variables = qvf::SequenceSet<ValuePath>;

/// The variables of the Dots, from the left.
Variables differentiated_in(Expression const& e)
{
    Variables variables;
    for_each_node(e, Kind::Dot, [&](Expression const& dot) { variables.insert(used_path(dot).local()); });
    return variables;
}

/// The scalar equations of the time domain, and the variables that could determine them.
struct Incidence {
    std::size_t rowCount = 0;
    qvf::SequenceMap<ValuePath, std::vector<int>> rowsOf;

    void add(std::size_t rows, Variables const& differentiated, HashSet<ValuePath> const& candidates)
    {
        for (ValuePath const& variable : differentiated)
            if (candidates.contains(variable))
                for (std::size_t row = rowCount; row < rowCount + rows; ++row)
                    rowsOf[variable].push_back(static_cast<int>(row));
        rowCount += rows;
    }
};

/// The variables that a full matching of the rows needs beside the states; none if there is no such matching.
std::vector<ValuePath> missing_states(Incidence const& incidence, HashSet<ValuePath> const& states,
                                      ExpressionType const& types)
{
    SparseMatrix pattern(incidence.rowCount, 0);
    std::vector<ValuePath> variableOf;
    std::vector<int> rowOf;

    // The states are matched first, so that no other variable takes a row from them.
    for (bool const amongStates : {true, false}) {
        for (auto const& [variable, rows] : incidence.rowsOf) {
            if (states.contains(variable) != amongStates)
                continue;
            std::vector<double> const ones(rows.size(), 1.0);
            for (std::size_t n = std::min(types(variable).numElements(), rows.size()); n > 0; --n) {
                pattern.appendColumn(rows, ones);
                variableOf.push_back(variable);
            }
        }
        rowOf = maximum_matching(pattern, rowOf);
    }

    std::vector<ValuePath> matched;
    for (std::size_t column = 0; column < rowOf.size(); ++column)
        if (rowOf[column] != unmatched)
            matched.push_back(variableOf[column]);
    if (matched.size() < incidence.rowCount)
        return {};
    std::erase_if(matched, [&](ValuePath const& variable) { return states.contains(variable); });
    return matched;
}

} // namespace

DomainMarks dynamic_part(DomainMarks const& timeDomain, System const& system, ExpressionType const& types)
{
    DomainMarks part{{}, timeDomain.eqns};
    Incidence incidence;
    std::size_t stateScalars = 0;
    for (std::size_t i = 0; i < part.eqns.size(); ++i) {
        Expression const& residual = system.equations()[i].expression();
        part.eqns[i] = part.eqns[i] && residual.contains(Kind::Dot);
        if (!part.eqns[i])
            continue;

        Variables const differentiated = differentiated_in(residual);
        incidence.add(types(residual).numElements(), differentiated, timeDomain.vars);
        if (ValuePath const& first = differentiated.nth(0);
            timeDomain.vars.contains(first) && part.vars.insert(first).second)
            stateScalars += types(first).numElements();
    }

    // An equation determines its first Dot, unless that leaves some equations without a state.
    if (stateScalars < incidence.rowCount)
        for (ValuePath const& variable : missing_states(incidence, part.vars, types))
            part.vars.insert(variable);
    return part;
}

} // namespace mf::core::phasor
