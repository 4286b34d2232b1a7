/*
 * Tests the expression nodes themselves: rebuilding them from operands, comparing, ordering and
 * hashing them, walking and rewriting them, and printing them. Expressions share nodes, so a small
 * graph can stand for an enormous tree; a good part of the tests checks that the work follows the
 * number of nodes and that depth does not use up the stack. Other tests cover nodes handed between
 * threads and the origin tags that tie an expression to its source. Many cases start from one
 * helper that makes a node of each kind in the order of the kind numbers.
 */
#include "mfxform/platform/expr/OrderPrefix.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Testing.hpp"

#include <barrier>
#include <thread>

namespace mf::core {
namespace {

using namespace support;

/// One node of each kind, in order, whose operands are taken from a, b, c, d.
Expressions every_kind(Expression const& a, Expression const& b, Expression const& c, Expression const& d)
{
    // The function is part of a node's payload and not an operand, so nodes that carry it still
    // list only expressions from a, b, c and d.
    Function const f({path("t")}, ref("t") + 1);
    return {2.5,
            Colon(0, 1, 3),
            Eye({2, 2}),
            UniformArray({2, 1}, Constant(7.0)),
            a + b,
            Accum(accum::Id::Sum, a),
            Extrema(extrema::Id::Min, a),
            Conditional(a, b, c),
            ArrayConditional(a, b, c),
            BlockIndex(a, {b}),
            ArrayIndex(a, {b, c}),
            ScalarIndex(a, {b, c}),
            Extract(a, 1),
            Concatenate({a, b}, 1),
            Join({a, b, c}),
            FunctionCall(f, {a}),
            Reshape(a, {1, 2}),
            Repmat(a, {2, 1}),
            Conversion(ElementType::Int32, a),
            ToArray(a),
            Assertion(a, {model_assert(b), model_assert(c, "Other")}),
            ExternalCall("lib.f", {a, b}),
            Tag(a, NoEvent{}),
            Der(2, a),
            Integ(a, b),
            Delay(a, b, c, d),
            TransferFunction(path("in"), f, f, a),
            Edge(a),
            Last(a),
            InitialEvent(),
            Update(f, a, b),
            Sample(0.5, 0.25),
            ref("x"),
            SubsystemValuePath(SubsystemId("s"), path("x")),
            StartTime(),
            Time(),
            dot(ref("x"), 2)};
}

Expression renamed(Expression const& root, char const* from, char const* to)
{
    // Returns the node it was given where the name does not match, so a rewrite that finds nothing
    // can hand back the original root.
    return rewrite(root, Kind::Reference,
                   [&](Expression const& e, Rewriter&) { return e == ref(from) ? ref(to) : e; });
}

TEST(Expression, EveryKindIsRebuiltFromItsOperandsInTheirOrder)
{
    Expressions const own{ref("a"), ref("b"), ref("c"), ref("d")};
    Expressions const other{1, 2, 3, 4};
    Expressions const nodes = every_kind(own[0], own[1], own[2], own[3]);
    // The same kinds and payloads as in nodes, but with numbers as operands, to serve as the
    // expected result of the rebuild.
    Expressions const twins = every_kind(other[0], other[1], other[2], other[3]);
    ASSERT_THAT(nodes, SizeIs(kindCount));

    for (std::size_t kind = 0; kind < kindCount; ++kind) {
        Expression const& e = nodes[kind];
        SCOPED_TRACE(text(e));
        EXPECT_EQ(e.id(), static_cast<Kind>(kind));
        // The operands must be the leading ones of a, b, c, d, for example a and b for a sum. A
        // kind that listed them in another order would fail here.
        EXPECT_TRUE(std::ranges::equal(e.operands(), std::span(own).first(e.operands().size())));
        // Putting a node's own operands back must give the same node, without a new allocation.
        EXPECT_TRUE(operands(e, operands(e)).isSameNode(e));

        // Takes the payload from e and the operands from the twin, so a payload lost on the way
        // would show up as a difference.
        Expression const rebuilt = operands(e, twins[kind].operands());
        EXPECT_EQ(rebuilt, twins[kind]);
        // Only a node without operands can be equal to its rebuilt form, as the two operand sets
        // have nothing in common.
        EXPECT_EQ(rebuilt == e, e.operands().empty());
    }
}

TEST(Expression, PayloadsTakePartInEqualityAndOrder)
{
    Expression const x = ref("x");
    // Within a pair only the payload, the operator or the number of operands differs, so equality
    // cannot be settled by the leading operands alone.
    std::pair<Expression, Expression> const ascending[] = {
        {Der(1, x), Der(2, x)},
        {dot(x), dot(x, 2)},
        {Tag(x, Origin(1, 0)), Tag(x, Origin(2, 0))},
        {x + x, x - x},
        {x + x, sum_of({x, x, x})},
        {Sample(1, 0), Sample(1, 0.5)},
        {Assertion(x, {model_assert(x, "A")}), Assertion(x, {model_assert(x, "B")})},
        {Integ(x), Integ(x, x)}};

    for (auto const& [a, b] : ascending) {
        EXPECT_NE(a, b);
        EXPECT_EQ(compare(a, b), Order::Before) << a;
        // The reversed call guards against an order that answers Before both ways, which would
        // break sorting.
        EXPECT_EQ(compare(b, a), Order::After) << a;
    }
}

TEST(Expression, OrderPrefixesOrderAsTheExpressionsWhereverTheyDiffer)
{
    // A missing index is not the same as index 0, so the list below holds both.
    auto const cell = [](char const* container, char const* name, std::optional<std::size_t> index = {}) {
        return Expression(
            ValuePath(lang::core::ContainerPath(container), lang::core::ValueTail(name, index)));
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    Expressions nodes = every_kind(ref("a"), ref("b"), ref("c"), ref("d"));
    std::ranges::copy(every_kind(1, 2, 3, 4), std::back_inserter(nodes));
    // Picked to sit where a shortened key could go wrong: signed zeros, NaNs and infinities,
    // several number types, names that part only after a few characters, container names that
    // begin alike, very large indices, and chains that differ only deep inside.
    Expressions const more{0.0,
                           -0.0,
                           nan,
                           -nan,
                           inf,
                           -inf,
                           1.5,
                           -2.0,
                           1e300,
                           -1e-300,
                           Constant(true),
                           Constant(false),
                           Constant(std::int32_t(-5)),
                           Constant(std::int32_t(3)),
                           Constant(std::uint64_t(7)),
                           Constant(std::uint64_t(-1)),
                           zeros(2),
                           zeros(3),
                           Constant(Array<double>({1, 2}, std::vector{1.0, 1.0})),
                           ref(""),
                           ref("x"),
                           ref("x123456"),
                           ref("x1234567"),
                           ref("x12345678"),
                           ref("x1234567x"),
                           ref("y"),
                           ref("Room1000.sensed"),
                           ref("Room1000.T"),
                           ref("Room1001.sensed"),
                           ref("Room100.sensed"),
                           cell("", "x"),
                           cell("A", "x"),
                           cell("A", "x", 0),
                           cell("A", "x", 1),
                           cell("A", "x", std::size_t(-1)),
                           cell("A", "x", std::size_t(-2)),
                           cell("Room1000", "T"),
                           cell("Room10000", "T"),
                           cell("Room1000", "TT"),
                           18 - ref("Room1000.sensed"),
                           18 - ref("Room1001.sensed"),
                           22 - ref("Room1000.sensed"),
                           Tag(ref("x"), Origin(1, 0)),
                           Tag(ref("x"), Origin(2, 0)),
                           sum_of({ref("x"), ref("x"), ref("x")}),
                           Join(Expressions{ref("x")}),
                           Join({ref("x"), 0.0}),
                           Join({ref("x"), 0.0, 0.0}),
                           -(-(-(-(-ref("x"))))),
                           -(-(-(-(-ref("y"))))),
                           sin(cos(ref("x") + ref("y") * 2)),
                           sin(cos(ref("x") + ref("y") * 3))};
    nodes.insert(nodes.end(), more.begin(), more.end());

    // Checks each ordered pair against the full comparison. Equal expressions need equal prefixes,
    // and unequal prefixes must order as the expressions do. Equal prefixes of different
    // expressions are allowed, so a caller must then fall back on comparing the nodes.
    for (Expression const& a : nodes)
        for (Expression const& b : nodes) {
            OrderPrefix const x = order_prefix(a);
            OrderPrefix const y = order_prefix(b);
            if (a == b) {
                EXPECT_EQ(x, y) << a;
            } else if (x != y) {
                EXPECT_EQ(x <=> y, a <=> b) << a << " against " << b;
            }
        }

    // What a sort of crossings meets most is told apart without the nodes.
    std::pair<Expression, Expression> const apart[] = {
        {18 - ref("Room1000.sensed"), 18 - ref("Room1001.sensed")},
        {18 - ref("Room1000.sensed"), 18 - ref("Room1000.T")},
        {cell("Room1000", "T"), cell("Room10000", "T")},
        {cell("A", "x", 0), cell("A", "x", 1)},
        {-0.5, 0.5},
        {Constant(std::int32_t(-5)), Constant(std::int32_t(3))}};
    // This is stronger than the rule above: a prefix that was the same for all expressions would
    // satisfy that rule and be of no use.
    for (auto const& [a, b] : apart)
        EXPECT_NE(order_prefix(a), order_prefix(b)) << a << " against " << b;
}

TEST(Expression, RefusesWrongOperandCountsAndWrongViews)
{
    Expression const x = ref("x");
    // Minus needs two operands, while sin takes one and a conditional three. The count is checked
    // both when a node is made and when its operands are replaced.
    EXPECT_THROW(Op(op::Id::Minus, {x}), lang::core::InvalidOpArity);
    EXPECT_THROW(operands(sin(x), {x, x}), lang::core::InvalidOpArity);
    EXPECT_THROW(operands(Conditional(x, x, x), {x}), lang::core::InvalidExpressionsN);
    EXPECT_THROW(Join(Expressions{}), lang::core::InvalidExpressions1);
    EXPECT_THROW(x.get<Tag>(), qvf::BadGet);
    // A default expression is the real number zero and not an empty state, so it can be compared
    // and used like any other.
    EXPECT_EQ(Expression(), Expression(0.0));
}

TEST(Expression, SixtyLevelsOfSharingCostSixtySteps)
{
    // Each call builds fresh nodes, so two towers are equal in structure without sharing
    // addresses. Comparing them path by path would take about 2^60 steps.
    auto const tower = [](char const* leaf) {
        Expression e = ref(leaf);
        for (int level = 0; level < 60; ++level)
            e = e + e;
        return e;
    };

    EXPECT_TRUE(tower("x") == tower("x"));
    EXPECT_EQ(hash_value(tower("x")), hash_value(tower("x")));
    // The towers are equal and only the last operand differs, so the comparison has to get past
    // the whole shared part before it can decide.
    EXPECT_TRUE(tower("x") + 1 < tower("x") + 2);
    EXPECT_TRUE(renamed(tower("x"), "x", "y") == tower("y"));
    int sums = 0;
    for_each_node(tower("x"), Kind::Op, [&](Expression const&) { ++sums; });
    // One visit for each level, although the written-out tree would hold 2^60 - 1 sums.
    EXPECT_EQ(sums, 60);
}

TEST(Expression, AMillionLevelsOverflowNoStack)
{
    constexpr std::size_t depth = 1'000'000;
    // The constant is made once and captured, so the levels share it and only the chain of
    // differences grows.
    auto const chain = [one = Expression(1)](char const* leaf) {
        Expression e = ref(leaf);
        for (std::size_t level = 0; level < depth; ++level)
            e = e - one;
        return e;
    };
    Expression const x = chain("x");
    Expression const y = chain("y");

    EXPECT_EQ(compare(x, y), Order::Before);
    EXPECT_TRUE(renamed(x, "x", "y") == y);
    // The leaf takes one character and each level adds the four of " - 1", as differences nested
    // on the left need no parentheses. That makes 4,000,001 characters.
    EXPECT_EQ(text(x).size(), 1 + 4 * depth);
    Expressions found;
    // The only reference sits at the very bottom, so the walk has to go down the full depth. Both
    // chains are also released at the end of the test, again a million levels deep.
    for_each_node(x, Kind::Reference, [&](Expression const& e) { found.push_back(e); });
    EXPECT_THAT(found, ElementsAre(ref("x")));
}

TEST(Expression, NodesMadeOnOneThreadLiveOnAndDieOnAnother)
{
    // Sums of 1 to 40 terms, with constants among them: nodes of many sizes.
    auto const sums = [](int seed) {
        Expressions made;
        for (int k = 0; k < 3000; ++k) {
            Expressions terms;
            // The bound is included, so a sum has (seed + k) % 40 + 1 terms: 1 for a remainder of
            // 0 and 40 for a remainder of 39.
            for (int t = 0; t <= (seed + k) % 40; ++t)
                terms.push_back(support::ref("x" + std::to_string(t)) * (k + t));
            made.push_back(Op(op::Id::Plus, terms));
        }
        return made;
    };
    constexpr int threadCount = 4;
    constexpr int rounds = 3;
    std::vector<Expressions> handed(threadCount);
    std::vector<int> mismatches(threadCount);
    std::barrier sync(threadCount);
    // In each round a thread makes sums, compares its neighbour's with its own rebuilt copy, and
    // then destroys the neighbour's. The nodes therefore die on a thread other than the one that
    // made them.
    auto const work = [&](int self) {
        for (int round = 0; round < rounds; ++round) {
            handed[self] = sums(self + 7 * round);
            // The neighbour's list must be complete before it is read.
            sync.arrive_and_wait();
            // The last thread wraps round to 0, so each list has exactly one reader, which is also
            // the one that clears it.
            int const from = (self + 1) % threadCount;
            // Uses the neighbour's seed, self + 1 wrapped plus 7 * round, so the two lists are
            // equal unless a node was damaged.
            Expressions const twins = sums(from + 7 * round);
            // Adds 1 for a mismatch. Each thread writes only its own element, so no lock is
            // needed.
            mismatches[self] += twins != handed[from];
            // Holds back the clearing until the comparisons on all threads are done.
            sync.arrive_and_wait();
            handed[from].clear();
            // Without this wait the owner could start the next round and assign to its list while
            // the neighbour is still clearing it.
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> threads;
    for (int self = 1; self < threadCount; ++self)
        threads.emplace_back(work, self);
    // The calling thread plays the part of number 0. The barrier expects four arrivals, and only
    // three threads were started.
    work(0);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_THAT(mismatches, testing::Each(0));
    EXPECT_EQ(sums(1), sums(1)); // made of what the ended threads left
}

TEST(Traversal, VisitsASharedNodeAsOftenAsAsked)
{
    Expression const shared = Edge(ref("c"));
    // The same node occurs four times: twice under origin 1, once under origin 2 and once without
    // an origin.
    Expression const root = Tag(shared + shared, Origin(1, 0)) * Tag(shared, Origin(2, 0)) * shared;
    auto const originsSeen = [&](Visit visit) {
        std::vector<NoteNumber> objects;
        walk(
            root, Kind::Edge,
            [&](Expression const&, Walker& walker) {
                // Writes 0 where there is no origin, which is distinct from the two numbers in
                // use.
                objects.push_back(walker.origin() ? walker.origin()->object() : 0);
            },
            visit);
        return objects;
    };

    EXPECT_THAT(originsSeen(Visit::OncePerNode), ElementsAre(1));
    // Origin 1 appears once although it covers two uses, because node and origin together decide
    // whether a visit is new.
    EXPECT_THAT(originsSeen(Visit::OncePerOrigin), ElementsAre(1, 2, 0));
    EXPECT_THAT(originsSeen(Visit::EveryOccurrence), ElementsAre(1, 1, 2, 0));
    EXPECT_TRUE(renamed(root, "absent", "y").isSameNode(root));

    int count = 0;
    // Gives a new number at each call. The single shared node thus turns into 0, 1, 2 and 3 in
    // reading order, which shows that occurrences are rewritten separately. The tags leave no
    // trace in the text.
    auto const number = [&](Expression const&, Rewriter&) { return Expression(count++); };
    EXPECT_EQ(text(rewrite(root, Kind::Edge, number, Visit::EveryOccurrence)), "(0 + 1)*2*3");
}

TEST(Output, ShowsTheStructureWithFewParentheses)
{
    Expression const x = ref("x");
    Expression const y = ref("R1.y");
    // Parentheses appear only where leaving them out would change the meaning: x - (x - x) keeps
    // its pair, and a negative base is wrapped, so (-x)^2 differs from -x^2. Tags are not printed.
    std::pair<Expression, char const*> const cases[] = {
        {dot(x) + 2 * (y - 1), "dot(x) + 2*(R1.y - 1)"},
        {x - (x - x) - x, "x - (x - x) - x"},
        {pow(-x, 2) / -pow(x, 2), "(-x)^2/-x^2"},
        {pow(-1.5, x), "(-1.5)^x"},
        {Conditional(gt(x, 0) && !lt(x, 1), x, Tag(x + 1, Origin(1, 0))) * 2,
         "(x > 0 && !(x < 1) ? x : x + 1)*2"},
        {scalar_index_of(matrix_product(matrix({{1, 2}, {3, 4}}), x), 1), "([1, 2; 3, 4]@x)[1]"},
    };
    for (auto const& [e, expected] : cases)
        EXPECT_EQ(text(e), expected);
    // The limit of 2 cuts off what lies inside sin, while the x one level higher is still written
    // out.
    EXPECT_EQ(to_string(sin(cos(x + 1)) + x, 2), "sin(...) + x");
}

TEST(Tags, OriginsAreFoundAtTheTopAndInside)
{
    Origin const first(1, 0), second(2, 0), third(3, 0);
    // No tag sits on the sum itself, only on its operands, with the lower origin on the second
    // operand.
    Expression const inside = Tag(ref("x"), second) + Tag(ref("y"), first);
    Expression const e = Tag(Tag(Tag(inside, second), third), NoEvent{});

    // The outermost origin is found even though a tag of another kind lies on top of it.
    EXPECT_EQ(top_origin(e), third);
    EXPECT_THAT(shallow_origin(e), ElementsAre(second, third));
    // The second origin occurs both inside and on top but is listed once, and the list is ordered
    // by origin and not by position.
    EXPECT_THAT(deep_origin(e), ElementsAre(first, second, third));
    EXPECT_EQ(reportable_origin(inside), first);
    // Removes the whole stack of outer tags but leaves those on the operands, whereas strip_tags
    // below removes one kind at any depth and keeps NoEvent.
    EXPECT_EQ(pop_tags(e), inside);
    EXPECT_EQ(strip_tags(e, TagKind::Origin), Tag(ref("x") + ref("y"), NoEvent{}));
    // The stack is found below the top, in an operand of the disjunction. Plain origins, as in e,
    // do not count as a stack.
    EXPECT_EQ(origin_stack(!ref("guard") || Tag(e, OriginStack{first, third})), (OriginStack{first, third}));
    EXPECT_FALSE(origin_stack(e));
}

} // namespace
} // namespace mf::core
