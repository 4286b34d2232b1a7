/*
 * Checks how frequency and time marks are seeded, spread within one system and carried between
 * instances of a class. `seeds` scans the equations into an info object, which the partition or
 * propagation then marks in place, and `summary` turns the marks into a string. Seeding comes
 * first, as the spreading starts from what it recorded.
 */
#include "mfxform/freqtime/TimeFreqPropagation.hpp"

#include "mfxform/freqtime/SourceScan.hpp"
#include "support/Testing.hpp"

#include <sstream>

namespace mf::core {
namespace {

using namespace support;

Expression const source = sin(Time());

Expression sensed(Expression const& e)
{
    return Tag(e, FrequencyTimeInterface());
}

/// Every sinusoid is a source.
template <class Info = GeneralTimeFreqInfo>
Info seeds(System const& system)
{
    using Step = SourceScan::Step;
    SourceScan scan(
        system.values(), [](Expression const& e) { return is_sinusoid(e) ? Step::Source : Step::Enter; },
        [](Expression const&) {});
    Info info(system.equations().size());
    for (std::size_t i = 0; i < system.equations().size(); ++i)
        seed_equation(info, i, scan(system.equations()[i].expression()));
    return info;
}

// The set sorts variables by Path's own order, which puts x before first.n, so the order of
// marking does not matter. One digit per equation follows, as in "a b 110".
template <class Path>
std::string summary(BasicDomainMarks<Path> const& marks)
{
    std::ostringstream out;
    for (Path const& path : std::set<Path>(marks.vars.begin(), marks.vars.end()))
        out << path << ' ';
    for (bool const isMarked : marks.eqns)
        out << isMarked;
    return out.str();
}

TEST(TimeFreqPartition, SpreadsMarksUpToTheInterfaces)
{
    Model m;
    auto [a, b, c, d] = m.variables("a", "b", "c", "d");
    struct Case {
        Expressions equations;
        std::string freq, time;
    };
    // Without a source all is time; d, which the first case never mentions, appears in neither
    // string. An interface outweighs a source: `b - sensed(a) - source` stays a time equation.
    // `Integ(a, 1)` is an interface too, and variables under one are frequency even without a
    // source, as in the fifth case.
    for (auto const& [equations, freq, time] : std::vector<Case>{
             {{a - b, c}, "00", "a b c 11"},
             {{b - a, a - source, c - d}, "a b 110", "c d 001"},
             {{a - source, b - Integ(a, 1), dot(c) - b}, "a 100", "b c 011"},
             {{a - d, b - sensed(a) - source}, "a d 10", "b 01"},
             {{b - sensed(Integ(a, 1) + c)}, "a c 0", "b 1"},
             {{b - Integ(sensed(a) + c, 1) - d}, "a c 0", "b d 1"},
             {{b - Integ(Integ(a, 1) + c, 1) - d}, "a c 0", "b d 1"},
             {{b - sensed(sensed(a) + c) - d}, "a c 0", "b d 1"},
         }) {
        Model stated = m;
        for (Expression const& e : equations)
            stated.equation(e);
        SCOPED_TRACE(text(stated.system()));
        auto const before = seeds<TimeFreqInfo>(stated.system());

        TimeFreqInfo info = before;
        time_freq_partition(info);

        EXPECT_EQ(summary(info.freq), freq);
        EXPECT_EQ(summary(info.time), time);
        EXPECT_TRUE(info.varEqnMap == before.varEqnMap && info.interfaceMap == before.interfaceMap);
    }
}

TEST(TimeFreqPartition, NamesTheVariableAtWhichTheDomainsMeet)
{
    Model m;
    auto [a, b, y, z] = m.variables("a", "b", "y", "z");
    m.equations(a - source, y - a, z - a, b - sensed(a) - z - y);
    auto info = seeds<TimeFreqInfo>(m.system());

    Failure const failure = failure_of([&] { time_freq_partition(info); });

    // Both y and z get frequency from a and time from the last equation; the failure names y
    // alone, though z is written first there.
    EXPECT_EQ(failure.id, "VariableMarkedTimeAndFrequency");
    EXPECT_THAT(failure.arguments, ElementsAre("y"));
}

TEST(TimeFreqPropagate, PassesMarksThroughInstancesThatAgree)
{
    Model wire;
    auto [p, n, spare] = wire.variables("p", "n", "spare");
    wire.equations(p - n, spare);
    // The wire holds no source, so its p and n become frequency only through the top system: from
    // first.p over `p - n` to first.n, then over x to second.n. With false, second.n hangs on y
    // and first.spare, which no source reaches, and the instances disagree.
    auto const propagated = [&](bool connectBoth) {
        Model m;
        auto [x, y] = m.variables("x", "y");
        Instance const first = m.instance("first", "lib.Wire"), second = m.instance("second", "lib.Wire");
        m.equations(first["p"] - source, first["n"] - x, second["n"] - (connectBoth ? x : y),
                    y - first["spare"]);

        TimeFreqInfos infos{{"", seeds(m.system())}, {"lib.Wire", seeds(wire.system())}};
        time_freq_propagate(infos,
                            {{"", {{first.id, "lib.Wire"}, {second.id, "lib.Wire"}}}, {"lib.Wire", {}}});
        return infos;
    };

    TimeFreqInfos const infos = propagated(true);
    EXPECT_EQ(summary(infos.at("").freq), "x first.n first.p second.n 1110");
    EXPECT_EQ(summary(infos.at("").time), "y first.spare 0001");
    EXPECT_EQ(testing::PrintToString(infos.at("lib.Wire")),
              "time: \n  vars: spare \n  2 equations, true indices: 0 1 \n"
              "freq: \n  vars: n p \n  2 equations, true indices: 1 0 \n"
              "interface: \n\nvar/eqn map:\nn: 0 \np: 0 \nspare: 1 \n\n");

    Failure const failure = failure_of([&] { propagated(false); });
    EXPECT_EQ(failure.id, "ScalableBuildMismatchedPhasorInstances");
    EXPECT_THAT(failure.arguments, ElementsAre("lib.Wire"));
}

TEST(SourceScan, CreditsEachEquationWithAllThatALongChainHolds)
{
    constexpr std::size_t length = 100'000;
    Model m;
    // Each sum uses the previous one twice. Written out, the chain would hold `first` 2^100000
    // times, so the scan must not walk a shared intermediate once per use.
    Expression sum = source + sensed(m.variable("first"));
    for (std::size_t k = 0; k < length; ++k)
        sum = m.intermediate("s" + std::to_string(k), sum + sum + m.variable("x" + std::to_string(k)));
    m.equations(Integ(sum, 1), sum);

    auto const info = seeds<TimeFreqInfo>(m.system());

    EXPECT_THAT(info.freq.eqns, ElementsAre(true, true));
    EXPECT_EQ(info.varEqnMap.size(), length + 1);
    EXPECT_THAT(info.varEqnMap.at(path("x0")), ElementsAre(0, 1));
    // Integ encloses the whole chain, but in the second equation only `first` lies under an
    // interface.
    EXPECT_EQ(info.interfaceMap.at(0).size(), length + 1);
    EXPECT_THAT(info.interfaceMap.at(1), ElementsAre(path("first")));
}

} // namespace
} // namespace mf::core
