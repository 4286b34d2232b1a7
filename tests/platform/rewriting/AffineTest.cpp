/*
 * Checks how ExtractAffineTerm splits an expression into a constant part, a part affine in the
 * terms that a test accepts, and a remainder, the three summing to the input. The fixture builds
 * the extractor in two forms: a plain one, which takes an intermediate as a closed value, and one
 * that looks through intermediates and names their split-off shares as new values in pieces. Small
 * cases compare the printed parts, while long, deeply shared and random inputs are evaluated at a
 * point. Parts that mention a piece can be evaluated only after the pieces have been merged into
 * the system's values.
 */
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

// The variability function is built once and kept in the closure, so one predicate serves a whole
// extraction. It demands exactly Constant; the random test further down accepts whatever is at
// most Discrete as a coefficient.
ExtractAffineTerm::Test constant_in(ValueLookup const& values)
{
    return [variability = system_variabilities(values)](Expression const& e) {
        return variability(e) == Variability::Constant;
    };
}

std::string parts_text(ExtractAffineTerm::Output const& parts)
{
    // An absent part prints as an underscore, which keeps it distinct from a part that is present
    // and equal to zero.
    auto const shown = [](std::optional<Expression> const& part) { return part ? text(*part) : "_"; };
    return shown(parts.constantPart) + " | " + shown(parts.affinePart) + " | " + shown(parts.remainder);
}

struct Affine : testing::Test {
    Model m;
    Expression x = m.variable("x"), y = m.variable("y"), u = m.input("u"), v = m.variable("v", zeros(2));
    Expression on = m.constant("on", logical_constant(true));
    // Members initialise in order, so the names declared above are already in the system when the
    // factory is built. Values that a test adds later are unknown to it, so they must not be
    // called piece0, piece1 and so on.
    SecondaryVariableFactory pieces = SecondaryVariableFactory::build(m.system(), "piece");

    ExtractAffineTerm plain(ExtractAffineTerm::Test isTerm = is_dot) const
    {
        return {system_types(m.system(), noProvider), constant_in(m.system()), isTerm};
    }

    /// Its typer does not know the pieces, and would throw if it were shown one.
    ExtractAffineTerm throughIntermediates(ExtractAffineTerm::Test isTerm = is_dot)
    {
        // The snapshot is taken at each call, so an extractor knows just the values declared
        // before it was made. The pieces, by contrast, belong to the fixture: extractors made in
        // one test add to the same factory, and the test can read them back.
        System const system = m.system();
        return system_extractor(system, system_types(system, noProvider), constant_in(system), isTerm,
                                pieces);
    }
};

TEST_F(Affine, SortsEachSummandIntoItsPart)
{
    Expression const index = m.input("i", Type::scalar(ElementType::Index));
    // Parts are split but not folded: (x + 3)/2 gives 3/2 and x/2. Each part takes the type of the
    // whole, so in dot(v) + 1 + x the 1 becomes [1; 1] and x is repeated to 2x1. A factor,
    // condition or index that is not constant keeps its expression in one piece, as with u*(dot(x)
    // + 1), which goes to the remainder although it contains dot(x).
    std::pair<Expression, char const*> const table[] = {
        {dot(x) + x - u - 3, "-3 | dot(x) | x - u"},
        {on, "on | _ | _"},
        {(x + 3) / 2, "3/2 | _ | x/2"},
        {dot(x) + dot(x), "_ | dot(x) + dot(x) | _"},
        {Op(op::Id::Times, {2, 1 - dot(x), 3}), "2*1*3 | 2*-dot(x)*3 | _"},
        {u * (dot(x) + 1), "_ | _ | u*(dot(x) + 1)"},
        {2 / dot(x), "_ | _ | 2/dot(x)"},
        {Tag(dot(x) + sin(x), NoEvent{}), "_ | no_event(dot(x)) | no_event(sin(x))"},
        {dot(v) + 1 + x, "[1; 1] | dot(v) | repmat(array(x), 2x1)"},
        {Concatenate({dot(x), y}, Concatenate::vertically), "_ | [dot(x); 0] | [0; y]"},
        {Conditional(on, 0, dot(x)), "_ | on ? 0 : dot(x) | _"},
        {Conditional(gt(x, 0), 1, dot(x)), "_ | _ | x > 0 ? 1 : dot(x)"},
        {scalar_index_of(dot(v) + v, 1), "_ | dot(v)[1] | v[1]"},
        {ScalarIndex(dot(v), {index}), "_ | _ | dot(v)[i]"},
        {Accum(accum::Id::Sum, dot(v) - v), "_ | sum(dot(v)) | sum(-v)"},
        {dot(x) - index, "_ | dot(x) | -real(i)"},
        {dot(x) + (index - index_constant(1)), "_ | dot(x) | real(i - 1)"},
        {Assertion(dot(x) + 1, {model_assert(gt(x, 0))}), "1 | assertion(dot(x), x > 0) | _"},
    };
    for (auto const& [input, expected] : table)
        EXPECT_EQ(parts_text(plain()(input)), expected) << "from " << input;
    EXPECT_EQ(parts_text(plain()(std::optional<Expression>())), "_ | _ | _");
}

TEST_F(Affine, ThePlainFormRemembersNothing)
{
    Expression term = x;
    // The test reads term by reference, so its answer changes between the two calls on the same
    // node. An extractor that stored results per node would return the first split again.
    ExtractAffineTerm const split = plain([&](Expression const& e) { return e == term; });
    Expression const shared = 2 * x + y;
    EXPECT_EQ(parts_text(split(shared)), "_ | 2*x | y");
    term = y;
    EXPECT_EQ(parts_text(split(shared)), "_ | y | 2*x");
}

TEST_F(Affine, SplitsEachIntermediateOnceAndEntersNoOtherValue)
{
    Expression const mixed = m.intermediate("mixed", 2 * dot(x) + y);
    Expression const pure = m.intermediate("pure", 3 * dot(y));
    Expression const held = m.mode("held", dot(x) + 1);
    ExtractAffineTerm const split = throughIntermediates();

    // The affine share of mixed, 2*dot(x), becomes piece0 and its rest y is used directly. The
    // definition of pure is affine throughout, so pure stands for itself and needs no piece. A
    // mode is not entered, so held lands in the remainder although dot(x) occurs in it.
    EXPECT_EQ(parts_text(split(mixed + pure + held)), "_ | piece0 + pure | y + held");
    EXPECT_EQ(parts_text(split(sin(mixed) - mixed)), "_ | -piece0 | sin(mixed) - y");
    EXPECT_THAT(text(pieces.values()), ElementsAre("piece0 = Intermediate(2*dot(x))"));

    // The extractor made earlier holds a system without this value, hence the fresh one in the
    // next statement.
    m.intermediate("loop", dot(x) + ref("loop"));
    EXPECT_THROW(throughIntermediates()(ref("loop")), CyclicDefinition);
}

TEST_F(Affine, ShowsTheTermTestEveryDot)
{
    std::set<std::string> seen;
    Expression const w = m.intermediate("w", dot(y));
    // None of these summands can be split: a dot with coefficient u, one inside sin, reached
    // through w, and one in a condition. The term test must still see the dots, so that a caller
    // can use it to collect them. The set sorts the texts, which makes the order of visits
    // irrelevant.
    throughIntermediates([&](Expression const& e) {
        if (is_dot(e))
            seen.insert(text(e));
        return is_dot(e);
    })(u * dot(x) + sin(w) + Conditional(gt(dot(u), 0), 1, 2));
    EXPECT_THAT(seen, ElementsAre("dot(u)", "dot(x)", "dot(y)"));
}

TEST_F(Affine, LongSumsChainsAndSharingStayLinear)
{
    constexpr int length = 35'000, levels = 60;
    Expression const seed = dot(x) + y + 1;
    // Each expression stands for count copies of the seed: one to start with and length - 1 from
    // the loop, or 2^60 after 60 doublings of a shared node. Walking the latter as a tree would
    // never finish.
    Expression sum = seed, chain = seed, shared = seed;
    for (int i = 1; i < length; ++i) {
        sum = sum + dot(x) + y + 1;
        chain = m.intermediate("w" + std::to_string(i), chain + seed);
    }
    for (int i = 0; i < levels; ++i)
        shared = shared + shared;

    ExtractAffineTerm const split = throughIntermediates();
    std::pair<ExtractAffineTerm::Output, double> const results[] = {
        {split(sum), length}, {split(chain), length}, {split(shared), 0x1p60}, {plain()(shared), 0x1p60}};
    // The results above must come first, because splitting the chain is what creates the pieces
    // that its parts refer to. With dot(x) = 2 and y = 3, the parts must give count, 2*count and
    // 3*count.
    Point at(pieces.incorporateCopy(m.system().values()), 1);
    at.set(dot(x), 2).set(y, 3);
    for (auto const& [parts, count] : results) {
        EXPECT_EQ(at.real(parts.constantPart.value()), count);
        EXPECT_EQ(at.real(parts.affinePart.value()), 2 * count);
        EXPECT_EQ(at.real(parts.remainder.value()), 3 * count);
    }
}

TEST(RandomAffine, ThePartsSumToTheWholeAndAreWhatTheyClaim)
{
    std::size_t mixedCases = 0;
    for_random_real_expressions(3000, {}, [&](RandomCase const& c) {
        ValueMap const& values = c.system.values();
        Expressions terms;
        auto const isTerm = [&](Expression const& e) {
            bool const accepted = e.asPath() ? values.at(e.path()).is<Continuous, Input>() : false;
            if (accepted)
                terms.push_back(e);
            return accepted;
        };
        auto const coefficientIn = [](ValueLookup const& lookup) {
            return [variability = system_variabilities(lookup)](Expression const& e) {
                return variability(e) <= Variability::Discrete;
            };
        };
        auto pieces = SecondaryVariableFactory::build(values, "piece");
        auto const [constant, affine, rest] =
            system_extractor(values, system_types(values, wave_provider()), coefficientIn(values), isTerm,
                             pieces)(c.expression);

        ValueMap const extended = pieces.incorporateCopy(values);
        Expressions present;
        for (auto const& part : {constant, affine, rest})
            if (part) {
                present.push_back(*part);
                EXPECT_EQ(system_types(extended, wave_provider())(*part), c.type) << *part;
            }
        // Counts the cases with at least two parts; the check after the loop makes sure that the
        // random inputs do not pass merely by landing whole in one part.
        mixedCases += present.size() > 1;
        Point const at(extended, c.seed);
        EXPECT_TRUE(nearlyEqual(at(sum_of(present)), at(c.expression)));
        EXPECT_TRUE(!constant || coefficientIn(extended)(*constant));

        if (affine) { // scaling the terms scales it, and time and derivatives have no say
            Point scaled = at;
            scaled.set(Time(), 7);
            // A term may be listed several times, since it is recorded at each acceptance. That
            // does no harm, because the new value is computed from the unchanged point: a term
            // worth 2 becomes -6 however often it is set.
            for (Expression const& term : terms)
                scaled.set(term, at(-3 * term)).set(dot(term), 5);
            EXPECT_TRUE(nearlyEqual(scaled(*affine), at(-3 * *affine))) << *affine;
        }
    });
    EXPECT_GT(mixedCases, 300u);
}

} // namespace
} // namespace mf::core
