/*
 * Builds predicates that tell whether an expression depends on something discrete or delayed. For
 * the discrete case the dependent paths are computed up front by following references backwards
 * from the discrete values, and the predicate then looks them up.
 */
#include "mfxform/dm/detail/Dependence.hpp"

#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core::dm_common {

// Modes and delayed values can form legal cycles, so the property is spread from the discrete values to
// their readers, rather than asked for recursively.
ExpressionPredicate discrete_dependence(ValueMap const& values)
{
    // Serves as both result and work list, so it needs stable insertion order.
    qvf::SequenceSet<ValuePath> dependent;
    HashMap<ValuePath, std::vector<ValuePath>> readers;
    for (auto const& entry : values) {
        ValuePath const& path = entry.first;
        if (entry.second.is<Discrete, DiscreteExplicit>())
            dependent.insert(path);
        if (entry.second.is<Intermediate, Mode, Delayed>())
            for_each_expression(entry.second, [&](Expression const& field) {
                if (field.contains(Kind::Update))
                    dependent.insert(path);
                for_each_node(field, Kind::Reference,
                              [&](Expression const& use) { readers[use.path()].push_back(path); });
            });
    }
    // The set grows during the loop, so its size is read afresh each time. If mode m reads
    // discrete d and intermediate z reads m, d adds m and m adds z. Paths already present are not
    // added again, which ends the loop on cycles.
    for (std::size_t next = 0; next < dependent.size(); ++next)
        for (ValuePath const& reader : readers[dependent.nth(next)])
            dependent.insert(reader);

    return holding(
        [dependent](Expression const& e) {
            return e.is(Kind::Update) || (e.asPath() && dependent.contains(e.path()));
        },
        values);
}

ExpressionPredicate delay_dependence(ValueMap const& values)
{
    return holding([&values](Expression const& e) { return e.asPath() && values.at(e.path()).is<Delayed>(); },
                   values);
}

} // namespace mf::core::dm_common
