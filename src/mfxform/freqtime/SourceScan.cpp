/*
 * Finds out whether an expression holds a source or a Dot, which variables it uses and which of
 * these uses lie at an interface; seed_equation enters the result into the marks. Shared nodes and
 * intermediates are summarized once and then known by their index in mSummaries. Small summaries
 * are copied into their users, large ones are linked, and the call operator resolves the links at
 * the end. What counts as a source, and what to do with a sensor's window, is left to mClassify
 * and mOnSensor.
 */
#include "mfxform/freqtime/SourceScan.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/freqtime/FreqTimeMessages.hpp"

#include <algorithm>

namespace mf::core {
namespace {

// scan skips a subtree that holds none of these, so a kind that scanNode should notice on its own
// has to be covered here.
constexpr KindSet scannedKinds = valueUses | only(Kind::Time, Kind::Update, Kind::Integ);

/// The most entries that a summary can have and still be copied.
constexpr std::size_t smallSummary = 16;

/// Repeats do no harm, but for making a list look large. So only a small list is searched for them.
template <class T>
void add(std::vector<T>& list, std::type_identity_t<T> const& entry)
{
    // Up to 16 entries a repeat is dropped; from 17 on entries are appended unsearched, so a long
    // list does not cost a full search for each addition.
    if (list.size() > smallSummary || std::ranges::find(list, entry) == list.end())
        list.push_back(entry);
}

template <class Path>
void enter_use(BasicTimeFreqInfo<Path>& info, std::size_t position, Path const& variable, bool isInterface)
{
    std::vector<std::size_t>& equations = info.varEqnMap[variable];
    // Comparing with the last position is enough while equations are seeded one after another: 3,
    // 3, 5 is kept as 3, 5.
    if (equations.empty() || equations.back() != position)
        equations.push_back(position);
    // The subscript creates the entry, so it must stay under this condition: rewrite_equations
    // takes the mere presence of a position as an interface.
    if (isInterface)
        info.interfaceMap[position].insert(variable);
}

} // namespace

Expression const& sensor_window(Integ const& sensor)
{
    // Without a lower limit there is no window to measure, and the integral is refused like one
    // with a non-positive period.
    if (!sensor.lowerLimit())
        throw_message(messages::IntegPeriodNonPositive());
    return sensor.operands().back();
}

// This form keeps only the system's own variables, while the other overload also enters those of
// subsystems. In both, eqns must already have its full size, or at() throws.
void seed_equation(TimeFreqInfo& info, std::size_t position, Usage const& usage)
{
    info.freq.eqns.at(position) = usage.holdsSource;
    for (auto const& [variable, isInterface] : usage.uses)
        if (variable.isLocal())
            enter_use(info, position, variable.local(), isInterface);
}

void seed_equation(GeneralTimeFreqInfo& info, std::size_t position, Usage const& usage)
{
    info.freq.eqns.at(position) = usage.holdsSource;
    for (auto const& [variable, isInterface] : usage.uses)
        enter_use(info, position, variable, isInterface);
}

Usage SourceScan::operator()(Expression const& e)
{
    Summary whole;
    scan(e, false, whole);

    // The flag is part of the key, since a summary reached plainly and again at an interface
    // yields different uses. Each pair is followed once, however many links lead to it.
    HashSet<Link> followed;
    while (!whole.links.empty()) {
        auto const [summary, atInterface] = whole.links.back();
        whole.links.pop_back();
        if (!followed.insert({summary, atInterface}).second)
            continue;
        for (auto const& [variable, isInterface] : mSummaries[summary].uses)
            whole.uses.push_back({variable, isInterface || atInterface});
        for (auto const& [below, isInterface] : mSummaries[summary].links)
            whole.links.emplace_back(below, isInterface || atInterface);
    }
    return whole;
}

void SourceScan::scan(Expression const& e, bool atInterface, Summary& into)
{
    if (!e.contains(scannedKinds))
        return;
    if (e.isShared() && !e.operands().empty())
        merge(mSharedNodes(e, [&] { return summarize(e); }), atInterface, into);
    else
        qvf::with_stack_room([&] { scanNode(e, atInterface, into); });
}

void SourceScan::scanNode(Expression const& e, bool atInterface, Summary& into)
{
    switch (e.id()) {
    case Kind::Reference: return scanValue(e.path(), atInterface, into);
    case Kind::SubsystemReference: return add(into.uses, {e.subsystemPath(), atInterface});
    case Kind::Dot: into.holdsDot = true; return scanValue(used_path(e).local(), atInterface, into);
    case Kind::Update: throw_message(messages::NonSinusoidalSourceInFrequencyTime());
    case Kind::Integ:
        // The integrand counts as an interface use wherever the sensor stands, since the frequency
        // domain ends there. The limits are not scanned for uses.
        scan(e.get<Integ>().integrand(), true, into);
        return mOnSensor(sensor_window(e.get<Integ>()));
    default: break;
    }

    // A source is not entered, so the time inside sin(5 * t) is not classified a second time by
    // itself.
    Step const step = e.is(only(Kind::Op, Kind::Time, Kind::TransferFunction)) ? mClassify(e) : Step::Enter;
    into.holdsSource |= step == Step::Source;
    if (step == Step::Enter)
        for (Expression const& operand : e.operands())
            scan(operand, atInterface || e.is(TagKind::FrequencyTimeInterface), into);
}

void SourceScan::scanValue(ValuePath const& path, bool atInterface, Summary& into)
{
    Value const& value = mValues.at(path);
    if (value.is<Continuous>())
        add(into.uses, {path, atInterface});
    else if (value.is<Intermediate>())
        merge(mIntermediates(path, [&] { return summarize(*value.definition()); }), atInterface, into);
}

std::size_t SourceScan::summarize(Expression const& e)
{
    Summary summary;
    // Scanned as if outside any interface, because the summary serves all users; merge adds the
    // flag of the particular use.
    scanNode(e, false, summary);
    mSummaries.push_back(std::move(summary));
    return mSummaries.size() - 1;
}

void SourceScan::merge(std::size_t summary, bool atInterface, Summary& into) const
{
    Summary const& part = mSummaries[summary];
    // Both facts are taken over even when the summary is only linked, so following links later
    // needs to bring nothing but uses.
    into.holdsSource |= part.holdsSource;
    into.holdsDot |= part.holdsDot;
    // 10 uses and 7 links make 17 and are linked; 16 in total would still be copied.
    if (part.uses.size() + part.links.size() > smallSummary)
        return add(into.links, {summary, atInterface});

    for (auto const& [variable, isInterface] : part.uses)
        add(into.uses, {variable, isInterface || atInterface});
    for (auto const& [below, isInterface] : part.links)
        add(into.links, {below, isInterface || atInterface});
}

} // namespace mf::core
