/*
 * Checks functions that walk or rewrite a whole System: mapping and visiting its expressions,
 * searching them for kinds, stripping origins, recording where a transformed value came from,
 * recognising domain tags and collecting dependencies. The mapping, search and stripping tests
 * rest on every_field, whose expressions are numbered 0 to 24, so a test can tell which field a
 * function reached and when. The provenance and dependency tests build their own values, and two
 * of them compare a function with the same result reached in simpler steps.
 */
#include "mfxform/frame/DependencyGraph.hpp"
#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/StripOrigins.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

/// Has an expression in every field; `field(k)` stands in the one that is mapped k-th.
Model every_field(FunctionRef<Expression(int)> field, bool withOrigins)
{
    // The numbers follow the order in which mapSystem visits the fields, not the order of the
    // arguments below. C++ leaves the evaluation order of arguments open, so field has to depend
    // on k alone and not on when it is called.
    Model m;
    OptionalOrigin const origin = withOrigins ? OptionalOrigin(m.block("Block")) : std::nullopt;
    m.constant("k", 1);
    m.parameter("p");
    m.input("u");
    // The two expressions in Range are visited before the one after the priority, hence 1 and 0
    // there and 2 here. Unlike the origin, the transform info is present in both variants, so
    // strip_origins has to keep it.
    m.add("x", Continuous(Priority::Low, field(2), 1e-3, {MFFlagStrings::timeFlag()}, origin,
                          Range(field(1), field(0)), TransformInfo(TransformType::Irhc, {}, 7)));
    m.add("d", DiscreteExplicit(Priority::High, field(3), field(4), origin, {}, Range(field(6), field(5))));
    m.add("late", Delayed(field(7), field(8), field(9), field(10), origin));
    m.mode("m", field(11));
    m.intermediate("w", field(12));
    // The initial value is visited before the observed expression. The description exists just in
    // the variant with origins, so strip_origins has to remove it too.
    m.observable("o", Observable(ObservableFlags::Branch, field(14), "V")
                          .withInitialValue(field(13))
                          .withOrigin(origin)
                          .withDescription(withOrigins ? std::optional(0U) : std::nullopt));
    m.instance("i", "Part", {{"p", field(15)}});
    m.equation(field(16), {MFFlagStrings::kvlFlag()});
    m.constraint(field(17));
    m.initialEquation(field(18), Priority::Low);
    // The nested when holds 21, so a walk that stays at the outer level of the event would miss
    // it.
    m.event(when(field(19), {field(20)}, {when(field(21), {})}, when(field(22), {})));
    m.check(model_assert(field(23)));
    m.zc(field(24));
    return m;
}

TEST(SystemMappers, MapEachFieldOnceInTheFixedOrderAndKeepTheRest)
{
    // All fields look alike, so the mapped numbers can come from nothing but the order of the
    // calls.
    System const blank = every_field([](int) { return ref("blank"); }, false).system();
    int calls = 0;
    // Ignores its argument and returns 0, 1, 2 and so on, so each result records the call that
    // produced it.
    auto const number = [&](Expression const&) { return Expression(calls++); };

    // Field k must now hold k; a field skipped, mapped twice or taken out of turn would shift the
    // numbers after it.
    EXPECT_EQ(mapSystem(blank, number), every_field([](int k) { return Expression(k); }, false).system());

    int visits = 0;
    for_each_expression(blank, [&](Expression const&) { ++visits; });
    // This has to come before the next mapSystem call, which raises calls further.
    EXPECT_EQ(visits, calls);
    EXPECT_EQ(mapSystem(blank, number, all_but(Parts::InstanceArguments)).subsystemInstances(),
              blank.subsystemInstances());
}

TEST(SystemWalk, ContainsAnyFindsAKindInEveryFieldAndOnlyInThePartsAsked)
{
    // Puts e into field number target and leaves blank in the others; a target of -1 matches no
    // field and gives a system without e.
    auto const only_in = [](int target, Expression const& e = Time()) {
        return every_field([&](int k) { return k == target ? e : ref("blank"); }, false).system();
    };
    // These are the numbers that every_field gives to the respective fields.
    constexpr int intermediate = 12;
    constexpr int observable = 14;
    constexpr int instanceArgument = 15;
    constexpr int equation = 16;
    for (int k = 0; k <= 24; ++k)
        EXPECT_TRUE(contains_any(only_in(k), only(Kind::Integ, Kind::Time))) << "field " << k;
    EXPECT_FALSE(contains_any(only_in(-1), Kind::Time));
    EXPECT_FALSE(contains_any(only_in(equation), Kind::Dot));
    EXPECT_TRUE(contains_any(only_in(equation), Kind::Time, Parts::Equations));
    EXPECT_FALSE(contains_any(only_in(instanceArgument), Kind::Time, all_but(Parts::InstanceArguments)));
    // A tag can be searched for by its own kind, next to ordinary kinds; the expression holds no
    // Integ, so a match must come from the tag.
    Expression const exempt = Tag(ref("blank"), NoImplicitAsserts());
    EXPECT_TRUE(contains_any(only_in(equation, exempt), only(Kind::Integ, TagKind::NoImplicitAsserts)));
    EXPECT_FALSE(contains_any(only_in(equation, exempt), Kind::Integ));
    // The value and observable maps keep the kinds beside their other bits, the tags and Dots highest.
    for (int const k : {intermediate, observable}) {
        EXPECT_TRUE(contains_any(only_in(k, exempt), TagKind::NoImplicitAsserts)) << "field " << k;
        EXPECT_TRUE(contains_any(only_in(k, Dot(ValuePath("blank"), 2)), KindSet::higherDot()))
            << "field " << k;
    }
}

TEST(StripOrigins, RemovesEveryTraceOfTheSourceAndNothingElse)
{
    // What located must turn into: the Origin inside and the OriginStack outside disappear, while
    // the NoEvent tag between them stays.
    auto const plain = [](int k) -> Expression { return Tag(k + ref("x"), NoEvent{}); };
    auto const located = [](int k) -> Expression {
        return Tag(Tag(k + Tag(ref("x"), Origin(0, 1)), NoEvent{}), OriginStack{Origin(0, 1)});
    };
    System const with = every_field(located, true).system().withOrigin(Origin(0, 1));
    System const without = every_field(plain, false).system();

    // The same system serves as top system and as class Part, so stripping has to reach the
    // classes as well.
    EXPECT_EQ(strip_origins(SystemBundle(with, {{"Part", with}})),
              SystemBundle(without, {{"Part", without}}));
}

Continuous made_from(char const* source)
{
    // The origin goes only to the copy that make_transforminfo reads. The returned variable has
    // the info but no origin, so later links of a chain must take the note from the info.
    Continuous const plain(Priority::None, 0.0, 1e-6);
    return plain.withInfo(
        make_transforminfo(TransformType::LowerDers, path(source), plain.withOrigin(Origin(5, 6))));
}

TEST(Provenance, AChainKeepsNamingItsFirstValue)
{
    Continuous const y = made_from("R1.x");
    ContainerPath const container("R1");

    // The path R1.x splits into container R1 and tail x, and the note 5 is the first number of
    // Origin(5, 6).
    EXPECT_EQ(y.info(),
              TransformInfo(TransformType::LowerDers, container, 5, ValueTail("x"), ValueTail("x")));
    // A second step from y keeps R1, 5 and the first x, puts y in the other tail, and with the
    // final true also attaches the earlier info.
    EXPECT_EQ(
        make_transforminfo(TransformType::Irhc, path("y"), y, true),
        TransformInfo(TransformType::Irhc, container, 5, ValueTail("x"), ValueTail("y"), {}, {}, y.info()));
    // An Intermediate with the same origin does not pass on the 5; its note is MAX_NOTE.
    EXPECT_EQ(make_transforminfo(TransformType::Irhc, path("w"), Intermediate(1, Origin(5, 6))).note(),
              Origin::MAX_NOTE());
}

TEST(Provenance, ABatchOfReplacementsActsLikeOneAfterTheOther)
{
    ValueMap const values{{path("a"), made_from("R1.x")},
                          {path("b"), made_from("R2.x")},
                          {path("c"), made_from("R2.y")},
                          {path("d"), made_from("R3.z")}};
    Value const plain = Continuous(Priority::None, 0.0, 1e-6);
    // The order matters. The first entry finds nothing to replace, because R1.x_d appears only
    // through the second, so a must end at x_d and not at never. The last two form a chain that
    // takes c from y through y_d to y_dd.
    Replacement const replacements[] = {{path("R1.x_d"), {path("never"), plain}},
                                        {path("R1.x"), {path("R1.x_d"), plain}},
                                        {path("y"), {path("R2.y_d"), plain}},
                                        {path("R2.y_d"), {path("R2.y_dd"), plain}}};

    // The reference result: each replacement is applied alone to the outcome of the one before.
    ValueMap stepwise = values;
    for (Replacement const& replacement : replacements)
        stepwise = update_transforminfo(stepwise, {replacement.replaced, plain}, replacement.by);
    Strings parents;
    for (auto const& [key, value] : update_transforminfo(values, replacements))
        parents.push_back(to_string(*value.get<Continuous>().info()->parent()));

    // The parent of b is also called x but lives in R2, so replacing R1.x leaves it alone; d is
    // touched by no entry.
    EXPECT_THAT(parents, ElementsAre("x_d", "x", "y_dd", "z"));
    EXPECT_EQ(update_transforminfo(values, replacements), stepwise);
}

TEST(DomainTags, AreRecognisedByTheirText)
{
    // The tag comes second in the list, so looking at the first flag is not enough.
    for (char const* tag :
         {"DOMAIN_COMPLEX", "DOMAIN_DELAY", "DOMAIN_FREQUENCY_REAL", "DOMAIN_FREQUENCY_IMAG"})
        EXPECT_TRUE(has_domain_tag({MFFlagStrings::kvlFlag(), qvf::ZtId(tag)})) << tag;
    EXPECT_FALSE(has_domain_tag({qvf::ZtId("domain_delay")}));
}

TEST(DependencySets, AreTheEdgesOfTheDependencyGraphWithoutOrderOrRepeats)
{
    // Shared subexpressions with few and with many names below them, met in several definitions and twice in
    // one, inside one another and under origins.
    Model m;
    // few reaches two names, a and b; many reaches 21, the parameters p0 to p19 and a, with a
    // repeated in each term.
    Expression few = ref("a") * ref("b"), many = 0;
    for (int k = 0; k < 20; ++k)
        many = many + m.parameter("p" + std::to_string(k)) * ref("a");
    m.parameter("a");
    m.parameter("b");
    Expression const both = Tag(few + many, m.origin("O")) + dot(ref("x"));
    m.variable("x", few * 2);
    m.intermediate("w1", both * few + many);
    m.intermediate("w2", both + both * ref("w1"));
    m.intermediate("w3", ref("w2") + many * few + sin(many));
    // The name undefined has no definition in the model; both functions must treat it alike.
    m.add("late", Delayed(ref("w3"), 1, few + ref("undefined"), 1));
    // One definition meets `many` before `holder`, which holds it too; a later one meets only `holder`.
    Expression const holder = ref("b") * 3 + exp(many);
    m.intermediate("w4", sin(many) * cos(holder));
    m.intermediate("w5", cos(holder));

    // Shuffling changes which definition is met first, and with it where a shared subexpression is
    // first seen.
    for (unsigned seed = 0; seed < 8; ++seed) {
        ValueMap const values = shuffled(m.system(), seed).values();
        Digraph expected = dependency_graph(values);
        for (auto& edges : expected) {
            // unique removes just adjacent repeats, so the sort has to come first. The comparison
            // therefore also demands that dependency_sets returns sorted edges.
            std::ranges::sort(edges);
            edges.erase(std::ranges::unique(edges).begin(), edges.end());
        }
        EXPECT_EQ(dependency_sets(values), expected);
    }
}

} // namespace
} // namespace mf::core
