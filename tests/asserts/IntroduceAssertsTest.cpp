/*
 * Checks the pass that adds asserts for operator domains and for initial ranges, and that leaves
 * out what a tag exempts. The first tests fix the exact asserts, copied values and names for small
 * models. The last one sends random models through lowering and this pass, and compares the result
 * at several points with a small interpreter of the input, which finds failures without using
 * either pass.
 */
#include "mfxform/asserts/IntroduceAsserts.hpp"
#include "mfxform/asserts/LowerAssertions.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

Expression unchecked(Expression const& e, FpType reason = FpType::Exempt)
{
    return Tag(e, NoImplicitAsserts(reason));
}

TEST(IntroduceAsserts, AppendsDomainChecksAndThenRangeChecks)
{
    Model m;
    Range const range(m.parameter("low"), 1);
    Expression const x = m.add("x", Continuous(Priority::None, 0, 1e-6).withInitialRange(range));
    Expression const d = m.add("d", Discrete(Priority::None, 0).withInitialRange(range));
    m.check(model_assert(gt(log(x), 0)));
    m.event(when(InitialEvent(), {}, {when(Edge(gt(x, 0)), {d - 1 / x})}));
    m.equations(sqrt(x), sqrt(x), sqrt(m.variable("v", column({0, 0}))));

    System const out = IntroduceAsserts{noProvider}(m.system());
    EXPECT_THAT(text(out.asserts()),
                ElementsAre("log(x) > 0", "no_event(x >= 0)", "no_event(x >= 0)", "no_event(all(v >= 0)[0])",
                            "no_event(x != 0)", "no_event(x > 0)", "no_event(low < 1)"));
    EXPECT_EQ(out.asserts().back().id().name, "ImaxGreaterThanImin");
    // With its own asserts put back the system equals the input, so the pass has changed nothing
    // else.
    EXPECT_EQ(out.withAsserts(m.system().asserts()), m.system());

    auto context = context_after({"CheckBasic"});
    SystemBundle const inner = IntroduceAsserts{noProvider, true, /*innerLoop*/ true}(m.bundle(), context);
    EXPECT_THAT(text(inner.topSystem().asserts()),
                testing::AllOf(SizeIs(6), Not(Contains("no_event(x != 0)"))));
}

TEST(IntroduceAsserts, ChecksInitialEquationsOnlyAtTheStart)
{
    Model m;
    Expression const x = m.variable("x");
    m.equation(log(x) + dot(x));
    m.initialEquation(log(x));

    System const out = IntroduceAsserts{noProvider}(m.system());
    ASSERT_THAT(text(out.asserts()), ElementsAre("no_event(x > 0)", "no_event(x > 0)"));
    EXPECT_THAT(out.asserts()[0].flags(), IsEmpty());
    EXPECT_THAT(out.asserts()[1].flags(), ElementsAre(MFFlagStrings::initialFlag()));
}

TEST(IntroduceAsserts, CopiesTheIntermediatesThatAnExemptExpressionNeeds)
{
    Model m;
    Expression const x = m.variable("x"), p = m.parameter("p");
    Expression const b = m.intermediate("B.b", sqrt(x)), a = m.intermediate("a", b + 1);
    Expression const plain = m.intermediate("plain", x + 1), root = m.intermediate("root", sqrt(p));
    Expression const q = m.derived("q", 1 / root);
    // `b` is used both inside and outside an exempt expression. Inside, references go to the copy
    // `B.b_nfp`; outside, they stay with `B.b`.
    m.equations(unchecked(a * plain * q) + b, unchecked(b));

    System const out = IntroduceAsserts{noProvider}(m.system());

    EXPECT_THAT(out.asserts(), IsEmpty());
    EXPECT_THAT(text(out.equations()),
                ElementsAre("no_implicit_asserts(a_nfp*plain*q) + B.b", "no_implicit_asserts(B.b_nfp)"));
    ValueMap expected = m.system().values();
    // The original is tagged too, with a reason of its own, so the `+ b` outside the tag adds no
    // assert either.
    expected.assign(b.path(), Intermediate(unchecked(sqrt(x), FpType::CopiedOriginal)));
    expected.assign(root.path(), Intermediate(unchecked(sqrt(p), FpType::CopiedOriginal)));
    expected.assign(q.path(), DerivedParameter(unchecked(1 / root)));
    expected.insert(path("B.b_nfp"), Intermediate(unchecked(sqrt(x))));
    // `a` has no operator to check but refers to a copy, so it is copied without a tag. `plain`
    // needs no copy, since nothing below it has a domain.
    expected.insert(path("a_nfp"), Intermediate(ref("B.b_nfp") + 1));
    expected.insert(path("root_nfp"), Intermediate(unchecked(sqrt(p))));
    EXPECT_EQ(out.values(), expected);
}

TEST(IntroduceAsserts, NamesACopyWithOneSuffixAndTheFirstFreeNumber)
{
    // An old suffix, with or without a number, is taken off before a new one is added, so
    // `b_nfp_3` becomes `b_nfp`. For the three names in c, `c_nfp` and `c_nfp_0` are taken, so
    // they get 1, 2 and 3 in the order of the equations. `d_nfp_` has no digits after its last
    // underscore and counts as an ordinary name.
    std::pair<char const*, char const*> const cases[] = {{"a_3", "a_3_nfp"},     {"b_nfp_3", "b_nfp"},
                                                         {"c", "c_nfp_1"},       {"c_nfp", "c_nfp_2"},
                                                         {"c_nfp_0", "c_nfp_3"}, {"d_nfp_", "d_nfp__nfp"}};
    Model m;
    Expression const x = m.variable("x");
    Strings expected;
    for (auto const& [name, copy] : cases) {
        m.equation(unchecked(m.intermediate(name, sqrt(x))));
        expected.push_back(text(unchecked(ref(copy))));
    }

    EXPECT_EQ(text(IntroduceAsserts{noProvider}(m.system()).equations()), expected);
}

TEST(IntroduceAsserts, VisitsEachValueOfALongDiamondChainOnce)
{
    Model m;
    Expression p = m.parameter("p"), w = m.variable("x");
    for (int i = 0; i < 20'000; ++i) {
        // Each value refers to the one before it twice, so following every path would double the
        // work per step, up to 2^20000.
        p = m.derived("p" + std::to_string(i), p / p);
        w = m.intermediate("w" + std::to_string(i), w / w);
    }
    m.equation(unchecked(p * w));

    EXPECT_THAT(IntroduceAsserts{noProvider}(LowerAssertions{noProvider}(m.system())).asserts(), IsEmpty());
}

/// Small models whose operators often leave their domains.
class RiskyModel : Model {
public:
    explicit RiskyModel(std::uint64_t seed) : mRandom(seed), mLeaves{parameter("p") - 0.7}
    {
        // Each definition draws only on leaves added before it, so there are no cycles. As `q` is
        // made first, it depends on `p` alone.
        mLeaves.push_back(derived("q", make(1)));
        mLeaves.push_back(variable("x") + 1);
        for (char const* name : {"a", "b"})
            mLeaves.push_back(intermediate(name, make(2)));
        equation(make(3));
        event(when(InitialEvent(), {discrete("d") - make(1)}));
    }

    using Model::system;

private:
    Expression make(int depth)
    {
        if (depth == 0)
            return mRandom.pick(mLeaves);
        Expression const a = make(depth - 1), b = make(depth - 1);
        switch (mRandom.below(8)) {
        case 0: return sqrt(a);
        // Rounding makes a zero divisor common: any `b` from -0.5 to just below 0.5 gives 0.
        case 1: return a / floor(b + 0.5);
        case 2: return Conditional(gt(a, 0.5), b, make(depth - 1));
        case 3: return Conditional(gt(log(a), 0), Assertion(b, {model_assert(gt(b, 0))}), 1);
        // For negative `b` the root is NaN, which is not greater than 1.4, so the assertion holds
        // and only the domain check can fail.
        case 4: return Assertion(a, {model_assert(!gt(sqrt(b), 1.4))});
        case 5: return unchecked(a + b);
        default: return a + b;
        }
    }

    Random mRandom;
    Expressions mLeaves;
};

/// Interprets such a model: whether a check fails that is reached and not exempt.
class Referee {
public:
    explicit Referee(Point point) : mAt(std::move(point))
    {
        for_each_expression(mAt.system(), [&](Expression const& e) {
            // The definition of a value used below such a tag is exempt for its other uses too,
            // along with all that it refers to.
            for_each_node(e, TagKind::NoImplicitAsserts,
                          [&](Expression const& tag) { exemptAllUsedBy(tag); });
        });
    }

    bool findsFailure() const
    {
        bool found = false;
        // Definitions are judged here with their exemption, even if nothing uses them; the walk
        // below leaves them out so that they are not judged again without it.
        for (auto const& [path, value] : mAt.system().values())
            if (value.definition())
                found |= fails(*value.definition(), mExempt.contains(path));
        for_each_expression(
            mAt.system(), [&](Expression const& e) { found |= fails(e, false); }, all_but(Parts::Values));
        return found;
    }

private:
    void exemptAllUsedBy(Expression const& e)
    {
        for_each_node(e, Kind::Reference, [&](Expression const& reference) {
            mExempt.insert(reference.path());
            if (Expression const* definition = mAt.system().values().at(reference.path()).definition())
                exemptAllUsedBy(*definition);
        });
    }

    bool fails(Expression const& e, bool isExempt) const
    {
        auto const operand = [&](std::size_t i) { return mAt.real(e.operand(i)); };
        auto const failsBelow = [&](Expression const& part) {
            return fails(part, isExempt || e.is(TagKind::NoImplicitAsserts));
        };
        // The condition is judged in either case, but of the branches only the one taken; a
        // failure in the other is not reached.
        if (e.is(Kind::Conditional))
            return failsBelow(e.operand(0)) || failsBelow(e.operand(operand(0) != 0 ? 1 : 2));
        // The negated comparisons are also true for NaN, where `< 0` would be false. A NaN divisor
        // is not 0 and passes.
        bool const leavesDomain = (e.is(op::Id::Sqrt) && !(operand(0) >= 0)) ||
                                  (e.is(op::Id::Log) && !(operand(0) > 0)) ||
                                  (e.is(op::Id::Divide) && operand(1) == 0);
        // An exemption covers domains but not explicit assertions, whose predicate is operand 1.
        return (leavesDomain && !isExempt) || (e.is(Kind::Assertion) && operand(1) == 0) ||
               std::ranges::any_of(e.operands(), failsBelow);
    }

    Point mAt;
    HashSet<ValuePath> mExempt;
};

TEST(IntroduceAsserts, SomeAssertIsFalseExactlyWhenACheckOfTheModelFails)
{
    std::size_t verdicts[2] = {};
    for_each_seed(400, [&](std::uint64_t seed, auto& story) {
        System const in = RiskyModel(seed).system();
        System const out = IntroduceAsserts{noProvider}(LowerAssertions{noProvider}(in));
        story = [=] { return text(in) + "became\n" + text(out); };

        ASSERT_TRUE(sameResiduals(in, out.withAsserts({}), {.points = 1}));
        for (std::uint64_t point = 0; point < 4; ++point) {
            Point const at(out, seed + point);
            bool const fires = std::ranges::any_of(
                out.asserts(), [&](Assert const& check) { return at.real(check.pred()) == 0; });
            EXPECT_EQ(fires, Referee(Point(in, seed + point)).findsFailure()) << "at point " << point;
            ++verdicts[fires];
        }
    });
    // 400 seeds at 4 points give 1600 verdicts, and at least 201 of each kind are required, so the
    // test cannot pass on one outcome alone.
    EXPECT_GT(std::min(verdicts[false], verdicts[true]), 200u);
}

} // namespace
} // namespace mf::core
