/*
 * Spreads domain marks through a bundle of systems until nothing more is reached, and so splits
 * equations and variables between frequency and time. Paths become integers in one `MarkGraph` per
 * system; a `Stage` then solves each class for the ports marked from outside and collects the
 * outcome from the top system down. The frequency stage must be finished and stored before the
 * time stage starts, because the latter checks its marks against the frequency variables. What no
 * frequency mark reached is put into the time domain last.
 */
#include "mfxform/freqtime/TimeFreqPropagation.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"

#include <algorithm>
#include <ostream>

namespace mf::core {
namespace {

using Indices = std::vector<std::size_t>;

enum class Domain { Frequency, Time };

/// The marks of one domain, over the numbers of a MarkGraph.
struct Marks {
    std::vector<bool> variables;
    std::vector<bool> equations;

    friend bool operator==(Marks const&, Marks const&) = default;
};

/// One system, on integers. No result depends on how the variables are numbered.
struct MarkGraph {
    struct Use {
        std::size_t variable;
        // True only in an interface equation, for a variable on its frequency side. The graph's
        // own `isInterface` is about equations instead.
        bool isInterface;
    };

    /// A value of an instance: its number here, and in the class if it has one there.
    struct Port {
        std::size_t outer;
        // Empty if the class does not know the value. That is tolerated until the value is marked
        // from outside, when `seeds` throws.
        std::optional<std::size_t> inner;
    };

    struct Instance {
        std::size_t system;
        std::vector<Port> ports;
    };

    explicit MarkGraph(GeneralTimeFreqInfo const& info);

    Marks numbered(GeneralDomainMarks const& marks) const;
    GeneralDomainMarks named(Marks const& marks) const;

    // The position of a path here is its number, which also indexes `equationsOf` and
    // `Marks::variables`.
    qvf::SequenceSet<GeneralValuePath> variables;
    std::vector<Indices> equationsOf;
    std::vector<std::vector<Use>> usesOf;
    // By equation. Must be declared after `usesOf`, from which the constructor takes its size.
    std::vector<bool> isInterface;
    // In the order of the system's `InstanceClasses`, so a position there is an index here.
    std::vector<Instance> instances;
    HashMap<std::size_t, std::size_t> instanceOf; // for the variables that are ports
};

MarkGraph::MarkGraph(GeneralTimeFreqInfo const& info)
    : usesOf(info.freq.eqns.size()), isInterface(usesOf.size())
{
    for (auto const& entry : info.interfaceMap)
        isInterface.at(entry.first) = true;

    variables.reserve(info.varEqnMap.size());
    for (auto const& [path, equations] : info.varEqnMap) {
        // The path is inserted only after its uses are entered, so `variables.size()` is still the
        // number it is about to get: 2 for the third path.
        for (std::size_t const n : equations)
            usesOf.at(n).push_back(
                {variables.size(), isInterface.at(n) && info.interfaceMap.at(n).contains(path)});
        variables.insert(path);
        equationsOf.push_back(equations);
    }
    // Given marks may name variables that no equation uses. They need numbers too, as `numbered`
    // dereferences the position unchecked, and the resize below gives them empty equation lists.
    for (auto const* given : {&info.freq.vars, &info.time.vars})
        for (GeneralValuePath const& path : *given)
            variables.insert(path);
    equationsOf.resize(variables.size());
}

Marks MarkGraph::numbered(GeneralDomainMarks const& marks) const
{
    Marks result{std::vector<bool>(variables.size()), marks.eqns};
    for (GeneralValuePath const& path : marks.vars)
        result.variables[*variables.position(path)] = true;
    return result;
}

GeneralDomainMarks MarkGraph::named(Marks const& marks) const
{
    GeneralDomainMarks result{{}, marks.equations};
    result.vars.reserve(static_cast<std::size_t>(std::ranges::count(marks.variables, true)));
    for (std::size_t x = 0; x < variables.size(); ++x)
        if (marks.variables[x])
            result.vars.insert(variables.nth(x));
    return result;
}

std::size_t position_of(auto const& map, auto const& key)
{
    if (auto const position = map.position(key))
        return *position;
    qvf::throw_missing_key();
}

/// The graphs of all systems, in the order of `infos`, joined by their instances.
std::vector<MarkGraph> mark_graphs(TimeFreqInfos const& infos, InstanceMaps const& instances)
{
    std::vector<MarkGraph> graphs;
    for (auto const& entry : infos)
        graphs.emplace_back(entry.second);

    // All graphs must exist before ports are joined, because a port looks up its inner number in
    // the graph of its class, which may come later in `infos`.
    for (std::size_t s = 0; s < graphs.size(); ++s) {
        MarkGraph& graph = graphs[s];
        InstanceClasses const& classes = instances.at(infos.nth(s).first);
        for (auto const& entry : classes)
            graph.instances.push_back({position_of(infos, SystemPath(entry.second)), {}});
        for (std::size_t x = 0; x < graph.variables.size(); ++x) {
            if (SubsystemValuePath const* path = graph.variables.nth(x).asSubsystem()) {
                std::size_t const i = position_of(classes, path->subsystemId());
                MarkGraph::Instance& instance = graph.instances[i];
                instance.ports.push_back({x, graphs[instance.system].variables.position(path->valuePath())});
                graph.instanceOf.emplace(x, i);
            }
        }
    }
    return graphs;
}

/// Spreads the marks of one domain over the bundle. A class is solved once for each distinct set of its
/// values that is marked from outside.
class Stage {
public:
    Stage(Domain domain, TimeFreqInfos const& infos, std::vector<MarkGraph> const& graphs)
        : mDomain(domain), mInfos(infos), mGraphs(graphs), mSolutions(graphs.size())
    {
    }

    /// The marks of every system, as its instances see it from the top down.
    std::vector<GeneralDomainMarks> collect()
    {
        // These point into the maps of `mSolutions`. They stay valid while solutions are added,
        // since a std::map does not move its elements and the vector around the maps keeps its
        // size.
        std::vector<Marks const*> collected(mGraphs.size());
        Indices pending{position_of(mInfos, SystemPath())};
        collected[pending.back()] = &marksFor(pending.back(), {});
        while (!pending.empty()) {
            std::size_t const parent = take(pending);
            for (MarkGraph::Instance const& instance : mGraphs[parent].instances) {
                Marks const& marks = marksFor(instance.system, seeds(instance, *collected[parent]));
                Marks const*& known = collected[instance.system];
                // A system is queued only when first met. Later instances must agree with the
                // marks found then, so going through its own instances once is enough.
                if (!known) {
                    known = &marks;
                    pending.push_back(instance.system);
                } else if (known != &marks && *known != marks) {
                    throw_mismatched_instances(ClassName(mInfos.nth(instance.system).first));
                }
            }
        }

        std::vector<GeneralDomainMarks> results;
        for (std::size_t s = 0; s < mGraphs.size(); ++s) {
            if (!collected[s])
                qvf::throw_missing_key();
            results.push_back(mGraphs[s].named(*collected[s]));
        }
        return results;
    }

private:
    static std::size_t take(Indices& stack)
    {
        std::size_t const last = stack.back();
        stack.pop_back();
        return last;
    }

    /// The marked values of an instance, by their numbers in its class.
    static Indices seeds(MarkGraph::Instance const& instance, Marks const& outer)
    {
        Indices marked;
        for (MarkGraph::Port const& port : instance.ports) {
            if (!outer.variables[port.outer])
                continue;
            if (!port.inner)
                qvf::throw_missing_key();
            marked.push_back(*port.inner);
        }
        // Sorting makes the key independent of the order of the ports: values 4 and 1 give {1, 4},
        // just as 1 and 4 do.
        std::ranges::sort(marked);
        return marked;
    }

    // Solves on demand and remembers the result. A non-empty seed set starts from a copy of the
    // solution without seeds, so what the class marks by itself is worked out once. The recursion
    // goes down through the instances, so classes must not contain one another in a circle.
    Marks const& marksFor(std::size_t system, Indices const& seeds)
    {
        auto& solutions = mSolutions[system];
        if (auto const found = solutions.find(seeds); found != solutions.end())
            return found->second;
        Marks marks = qvf::with_stack_room([&] {
            return seeds.empty() ? baseMarks(system) : propagated(system, marksFor(system, {}), seeds);
        });
        return solutions.emplace(seeds, std::move(marks)).first->second;
    }

    /// What a system marks by itself.
    Marks baseMarks(std::size_t system)
    {
        MarkGraph const& graph = mGraphs[system];
        GeneralTimeFreqInfo const& info = mInfos.nth(system).second;
        Marks marks = graph.numbered(mDomain == Domain::Time ? info.time : info.freq);

        Indices reached;
        // `markEquations` passes over interface equations and those already marked, so both kinds
        // have to be expanded here.
        for (std::size_t n = 0; n < graph.usesOf.size(); ++n)
            if (graph.isInterface[n] || marks.equations.at(n))
                expand(graph, n, marks, reached);
        for (MarkGraph::Instance const& instance : graph.instances)
            addMarkedPorts(instance, {}, reached);
        return propagated(system, std::move(marks), std::move(reached));
    }

    // Alternates between the system and its instances. A newly marked port can make its class mark
    // further ports, which lead on into this system. Marks are only added, and the loop ends at
    // the latest when a flood touches no instance.
    Marks propagated(std::size_t system, Marks marks, Indices reached)
    {
        while (!reached.empty()) {
            for (std::size_t const i : flood(system, marks, reached)) {
                MarkGraph::Instance const& instance = mGraphs[system].instances[i];
                // The seeds come from all marks so far, not just the new ones, because `marksFor`
                // needs the complete set. Ports that come back already marked are dropped by the
                // next flood.
                addMarkedPorts(instance, seeds(instance, marks), reached);
            }
        }
        return marks;
    }

    /// Marks all that the reached variables lead to within the system. Gives the instances that it touched.
    std::set<std::size_t> flood(std::size_t system, Marks& marks, Indices& reached) const
    {
        MarkGraph const& graph = mGraphs[system];
        auto const& frequencyVariables = mInfos.nth(system).second.freq.vars;
        std::set<GeneralValuePath> conflicts;
        std::set<std::size_t> touched;
        while (!reached.empty()) {
            std::size_t const x = take(reached);
            GeneralValuePath const& path = graph.variables.nth(x);
            // A conflicting variable is neither marked nor followed. The throw waits until the
            // flood has run dry, so the variable it names does not depend on the order in which
            // they were met.
            if (mDomain == Domain::Time && frequencyVariables.contains(path)) {
                conflicts.insert(path);
            } else if (!marks.variables[x]) {
                marks.variables[x] = true;
                if (!path.isLocal())
                    touched.insert(graph.instanceOf.at(x));
                markEquations(graph, x, marks, reached);
            }
        }
        if (!conflicts.empty())
            throw_message(xform_message("VariableMarkedTimeAndFrequency",
                                        {make_string_from_reportable(*conflicts.begin())}));
        return touched;
    }

    // Marks stop at interface equations here; `baseMarks` expands those separately, on one side
    // only.
    void markEquations(MarkGraph const& graph, std::size_t variable, Marks& marks, Indices& reached) const
    {
        for (std::size_t const n : graph.equationsOf[variable]) {
            if (!graph.isInterface[n] && !marks.equations[n]) {
                marks.equations[n] = true;
                expand(graph, n, marks, reached);
            }
        }
    }

    /// An interface equation reaches only the variables on this domain's side.
    void expand(MarkGraph const& graph, std::size_t equation, Marks const& marks, Indices& reached) const
    {
        // If an interface equation has b on its frequency side and c on the other, the frequency
        // stage reaches b and the time stage c. An ordinary equation reaches both in either stage.
        // A variable may be pushed twice; `flood` marks it once.
        for (auto const [x, isInterface] : graph.usesOf[equation])
            if (!marks.variables[x] &&
                (!graph.isInterface[equation] || isInterface == (mDomain == Domain::Frequency)))
                reached.push_back(x);
    }

    // The way back out: what the class marks under these seeds is translated into the numbers of
    // the outer system.
    void addMarkedPorts(MarkGraph::Instance const& instance, Indices const& seeds, Indices& reached)
    {
        Marks const& inside = marksFor(instance.system, seeds);
        for (MarkGraph::Port const& port : instance.ports)
            if (port.inner && inside.variables[*port.inner])
                reached.push_back(port.outer);
    }

    Domain mDomain;
    TimeFreqInfos const& mInfos;
    std::vector<MarkGraph> const& mGraphs;
    std::vector<std::map<Indices, Marks>> mSolutions; // for each system, by its seeds
};

GeneralTimeFreqInfo& info_at(TimeFreqInfos& infos, std::size_t position)
{
    return infos[SystemPath(infos.nth(position).first)];
}

/// All that is not in the frequency domain is in the time domain.
void complete(GeneralTimeFreqInfo& info)
{
    // Interface equations land here too, as their frequency bits are cleared beforehand and
    // `markEquations` does not set them.
    for (std::size_t n = 0; n < info.freq.eqns.size(); ++n)
        if (!info.freq.eqns[n])
            info.time.eqns.at(n) = true;
    info.time.vars.reserve(info.varEqnMap.size());
    for (auto const& entry : info.varEqnMap)
        if (!info.freq.vars.contains(entry.first))
            info.time.vars.insert(entry.first);
}

HashSet<GeneralValuePath> generalized(HashSet<ValuePath> const& paths)
{
    return {paths.begin(), paths.end(), 2 * paths.size()};
}

// Needs every path to be local. `time_freq_partition` ensures this by entering only paths made
// from a `ValuePath`.
DomainMarks localized(GeneralDomainMarks const& marks)
{
    DomainMarks local{{}, marks.eqns};
    local.vars.reserve(marks.vars.size());
    for (GeneralValuePath const& path : marks.vars)
        local.vars.insert(path.local());
    return local;
}

// Goes through an ordered set, so the output does not vary with the order of a hash container.
template <class Range>
void print_sorted(std::ostream& out, Range const& items)
{
    for (auto const& item : std::set<typename Range::value_type>(items.begin(), items.end()))
        out << item << ' ';
    out << std::endl;
}

template <class Key, class Range>
void print_entries(std::ostream& out, HashMap<Key, Range> const& entries)
{
    for (auto const& [key, items] : std::map<Key, Range>(entries.begin(), entries.end()))
        print_sorted(out << key << ": ", items);
    out << std::endl;
}

} // namespace

// For example, let equation 0 start with a frequency mark and use a and b, let equation 1 be an
// interface with b on its frequency side and c on the other, and let equation 2 use c and d. The
// frequency stage marks a, b and equation 0. The time stage starts from c and marks equation 2 and
// d; `complete` adds equation 1. The equations end as 1 0 0 in `freq` and 0 1 1 in `time`.
void time_freq_propagate(TimeFreqInfos& infos, InstanceMaps const& instances)
{
    // Has to come first: a mark left on an interface equation would be carried through the
    // frequency stage, and `complete` would then keep the equation out of the time domain.
    for (std::size_t s = 0; s < infos.size(); ++s) {
        GeneralTimeFreqInfo& info = info_at(infos, s);
        for (auto const& entry : info.interfaceMap)
            info.freq.eqns.at(entry.first) = false;
    }

    std::vector<MarkGraph> const graphs = mark_graphs(infos, instances);
    std::vector<GeneralDomainMarks> frequency = Stage(Domain::Frequency, infos, graphs).collect();
    for (std::size_t s = 0; s < infos.size(); ++s)
        info_at(infos, s).freq = std::move(frequency[s]);

    std::vector<GeneralDomainMarks> time = Stage(Domain::Time, infos, graphs).collect();
    for (std::size_t s = 0; s < infos.size(); ++s) {
        GeneralTimeFreqInfo& info = info_at(infos, s);
        info.time = std::move(time[s]);
        complete(info);
    }
}

// Wraps the system as the only entry of a bundle, at the default `SystemPath`, where
// `Stage::collect` starts. It still needs an empty `InstanceClasses`, as `mark_graphs` looks up
// every system in that map.
void time_freq_partition(TimeFreqInfo& info)
{
    TimeFreqInfos infos;
    GeneralTimeFreqInfo& general = infos[SystemPath()];
    general.time = {generalized(info.time.vars), info.time.eqns};
    general.freq = {generalized(info.freq.vars), info.freq.eqns};
    for (auto const& [equation, variables] : info.interfaceMap)
        general.interfaceMap.emplace(equation, generalized(variables));
    general.varEqnMap.reserve(info.varEqnMap.size());
    for (auto const& [variable, equations] : info.varEqnMap)
        general.varEqnMap.emplace(variable, equations);

    time_freq_propagate(infos, {{SystemPath(), InstanceClasses()}});
    info.time = localized(infos.at({}).time);
    info.freq = localized(infos.at({}).freq);
}

void throw_mismatched_instances(ClassName const& name)
{
    throw_message(
        xform_message("ScalableBuildMismatchedPhasorInstances", {qvf::utf8_string_to_ustring(name.str())}));
}

std::ostream& operator<<(std::ostream& out, GeneralDomainMarks const& marks)
{
    print_sorted(out << "  vars: ", marks.vars);
    out << "  " << marks.eqns.size() << " equations, true indices: ";
    for (bool const isMarked : marks.eqns)
        out << (isMarked ? "1 " : "0 ");
    return out << std::endl;
}

std::ostream& operator<<(std::ostream& out, GeneralTimeFreqInfo const& info)
{
    out << "time: \n" << info.time << "freq: \n" << info.freq;
    print_entries(out << "interface: " << std::endl, info.interfaceMap);
    print_entries(out << "var/eqn map:" << std::endl, info.varEqnMap);
    return out;
}

} // namespace mf::core
