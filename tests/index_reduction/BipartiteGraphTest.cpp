/*
 * Checks the graph between equations and variables that index reduction works on, and the two
 * algorithms that match and differentiate over it. Small models are turned into a graph, and its
 * edges are written out as text in node order and compared with strings worked out by hand.
 * Further tests run an algorithm with a limit on its passes, then look at its matching, its
 * Graphviz form or the system exported from it. Models with very long chains or heavily shared
 * expressions guard against deep recursion and repeated visits.
 */
#include "index_reduction/Reduction.hpp"

#include "mfxform/index_reduction/IndexReductionAlgorithm.hpp"

namespace mf::core {
namespace {

using namespace support;

Expression const x = ref("x");
Expression const y = ref("y");
Expression const z = ref("z");

// Lists what one equation depends on, in the order of its edges, with a prime for each order of
// derivative: x of order 2 is written as x''.
std::string neighbours(BipartiteGraph const& graph, NodeId equation)
{
    std::string list;
    for (NodeId const id : graph.equations()[equation].edges) {
        auto const [path, order] = graph.variables()[id].variable;
        list += (list.empty() ? "" : " ") + to_string(path) + std::string(order, '\'');
    }
    return list;
}

/// The equations that hold each variable, as "x: 0 2", one variable a line, in the order of the nodes.
std::string equations_of_variables(BipartiteGraph const& graph)
{
    std::string list;
    for (VariableNode const& node : graph.variables()) {
        list += to_string(node.variable.path) + std::string(node.variable.order, '\'') + ":";
        for (NodeId const equation : node.edges)
            list += " " + std::to_string(equation);
        list += "\n";
    }
    return list;
}

// Nodes for derivatives come after the declared variables. The second derivative of y also brings
// in a node for y', although no equation holds it yet, so its line is empty.
TEST(BipartiteGraph, LinksEachVariableToItsEquationsInOrder)
{
    Model m;
    m.variables("x", "y", "z");
    m.equations(z + x, dot(y, 2) + z, x + y + z, y, dot(x) + x);
    BipartiteGraph graph(m.system(), noProvider);

    EXPECT_EQ(equations_of_variables(graph), "x: 0 2 4\ny: 2 3\nz: 0 1 2\ny':\ny'': 1\nx': 4\n");

    // Differentiating equation 3, which is y, adds equation 5 on the existing node y'.
    // Differentiating equation 0, which is z + x, adds equation 6, which reuses x' and needs a new
    // node z'.
    graph.differentiate(3);
    graph.differentiate(0);
    EXPECT_EQ(equations_of_variables(graph), "x: 0 2 4\ny: 2 3\nz: 0 1 2\ny': 5\ny'': 1\nx': 4 6\nz': 6\n");
}

TEST(BipartiteGraph, LinksAnEquationToWhatItDependsOnInOrderOfAppearance)
{
    Expression const xyz = Concatenate({x, y, z}, Concatenate::vertically);
    // The product picks the last two elements, giving (y, z). Element 1 must therefore depend on z
    // alone, and the sum on y and z but not on x.
    Expression const rotated = matrix_product(matrix({{0, 1, 0}, {0, 0, 1}}), xyz);
    auto const sum = [](Expression const& array) { return scalar_index_of(Accum(accum::Id::Sum, array), 0); };
    struct Case {
        Expression definition;
        std::string full;
        // Defaults to the full list, so a case names it just where a condition makes the two
        // differ. It has to be declared after full, from which it is initialised.
        std::string certain = full;
    };
    // In the third case z only decides the branch and x occurs in one branch, so y is the one
    // certain dependency. An index held in the discrete k could select any element, so x, y and z
    // all count. The function's parameter x hides the variable x, which leaves the argument y. The
    // dot of input_derivative3 adds no x'-like node, while that of input_derivative3x does.
    Case const cases[] = {
        {y + dot(x) + y * x + ref("u") + dot(ref("u")), "y x' x"},
        {dot(x, 2) + 0 * y, "x''"},
        {Conditional(gt(z, 0), x + y, y), "z x y", "y"},
        {Conditional(ref("positive"), x, 2 * x), "z x", "x"},
        {scalar_index_of(ref("vector"), 1), "y"},
        {scalar_index_of(rotated, 1), "z"},
        {sum(rotated), "y z"},
        {ScalarIndex(ref("vector"), {ref("k")}), "x y z"},
        {FunctionCall(Function({path("x")}, x), {y}), "y"},
        {dot(ref("input_derivative3")) + ref("input_derivative3") + dot(ref("input_derivative3x")),
         "input_derivative3 input_derivative3x'"},
    };
    for (auto const& [definition, full, certain] : cases) {
        Model m;
        m.variables("x", "y", "z", "input_derivative3", "input_derivative3x");
        m.input("u");
        m.discrete("k", index_constant(0));
        m.mode("positive", gt(z, 0));
        m.intermediate("vector", xyz);
        m.equations(definition, m.intermediate("w", definition));

        // Equation 0 holds the definition itself and equation 1 reaches it through the
        // intermediate w; both must give the same edges in the same order.
        for (NodeId equation : {0, 1}) {
            EXPECT_EQ(neighbours(BipartiteGraph(m.system(), noProvider, true), equation), full) << definition;
            EXPECT_EQ(neighbours(BipartiteGraph(m.system(), noProvider, false), equation), certain)
                << definition;
        }
    }
}

TEST(BipartiteGraph, IsWrittenForGraphvizWithItsMatching)
{
    Model m;
    m.variables("x", "y");
    m.equations(dot(x) - y, x - sin(Time()));
    BipartiteGraph graph(m.system(), noProvider);
    // The second equation has to be differentiated once, since x' is needed to match it while y
    // goes to the first. The drawing therefore shows f_2' and x' but neither f_2 nor x, and
    // matched edges are the thick black ones.
    ASSERT_TRUE(FundIndexReductionAlgorithm(graph, 2).run());

    std::ostringstream out;
    out << graph;

    EXPECT_EQ(out.str(), R"dot(graph mfgraph {
node [shape=circle, fixedsize=0]
edge [color="gray", style="setlinewidth(2)"]
"f_1"--"x'"
edge [color="black", style="setlinewidth(4)"]
"f_1"--"y"
"f_2'"--"x'"
}
)dot");
    EXPECT_EQ(graph.incidenceMatrix().dense(), std::vector<double>({1, 0, 0, 1, 0, 1}));
}

TEST(BipartiteGraph, SaysFalseOfARegularStructure)
{
    Model plain, withDot, empty;
    plain.variables("x", "y");
    plain.equations(x + y, x - y);
    withDot.variables("x", "y");
    withDot.equations(dot(x) + x, y);

    // An empty model counts as regular too, and so does one whose match for an equation is a
    // derivative, as x' is here.
    for (Model const* m : {&plain, &withDot, &empty})
        EXPECT_FALSE(BipartiteGraph(m->system(), noProvider).checkStructuralSingularity());
}

TEST(BipartiteGraph, ExportsFromAGraphThatItLeavesAsItWas)
{
    BipartiteGraph graph(nonlinear_index_two().system(), noProvider);
    ASSERT_TRUE(FundIndexReductionAlgorithm(graph, 128).run());
    // The export goes through a const reference, and the edges written before and after it must be
    // the same text.
    BipartiteGraph const& matched = graph;
    std::string const before = equations_of_variables(matched);

    std::optional<System> const reduced = matched.exportReducedSystem(/*dummyDerivatives=*/true);

    ASSERT_TRUE(reduced);
    EXPECT_THAT(text(reduced->equations()), Contains("ir_dummy_derivative_0 + y + z"));
    EXPECT_EQ(equations_of_variables(matched), before);
}

TEST(IndexReductionAlgorithm, ExtendedOneNeedsAsManyPassesAsTheIndex)
{
    // The pendulums have index 3, so two passes fall short and three suffice, however many links
    // the chain has.
    for (std::size_t passes : {2, 3}) {
        BipartiteGraph graph(pendulum_chain(20).system(), noProvider);
        EXPECT_EQ(ExtdIndexReductionAlgorithm(graph, passes).run(), passes == 3);
    }
}

TEST(IndexReductionAlgorithm, FollowsAPathAsLongAsTheModel)
{
    // Each equation takes the next variable, until the last one sends them all back.
    constexpr NodeId length = 100'000;
    Model m;
    Expression last = m.variable("x0");
    for (NodeId k = 1; k < length; ++k) {
        Expression const next = m.variable("x" + std::to_string(k));
        // Equation k - 1 becomes x_k - x_(k-1), with the later variable first. Equation 0 thus
        // takes x1, equation 1 takes x2 and so on, until the last equation finds its only variable
        // taken and every match has to move back by one. A search that recursed along that path
        // would go 100,000 calls deep.
        m.equation(next - std::exchange(last, next));
    }
    m.equation(last);
    BipartiteGraph graph(m.system(), noProvider);

    ASSERT_TRUE(FundIndexReductionAlgorithm(graph, 1).run());
    for (NodeId k = 0; k < length; ++k)
        ASSERT_EQ(graph.equations()[k].match, k);
}

TEST(IndexReduction, SurvivesSharedExpressionsAndLongChainsOfDefinitions)
{
    Model m;
    m.variables("x", "y", "z");
    Expression doubled = sin(Time());
    // Sixty doublings share their operands, so the expression has about sixty nodes but 2^60
    // leaves when walked as a tree. A walk that does not remember visited nodes would never
    // finish.
    for (int level = 0; level < 60; ++level)
        doubled = doubled + doubled;
    Expression repeated = z;
    for (int level = 0; level < 60; ++level)
        repeated = repeated + repeated;
    Expression chain = doubled;
    // Each intermediate refers to the one before it, which makes a chain of 20,000 definitions to
    // follow from the single equation x - chain.
    for (int k = 0; k < 20'000; ++k)
        chain = m.intermediate("w" + std::to_string(k), chain / 2 + z);
    m.equations(dot(x) - y, x - chain, dot(z) + repeated);

    bool changed = false;
    System const out = xform_for(5)(m.system(), changed);

    EXPECT_TRUE(changed);
    EXPECT_THAT(names_of<Continuous>(out), Contains("ir_dummy_derivative_0"));
}

TEST(BipartiteGraph, FindsEachVariableOfALongSumOnce)
{
    Model m;
    Expression sum = 1;
    std::string expected;
    for (int k = 0; k < 100; ++k) {
        std::string const name = "x" + std::to_string(k);
        Expression const term = m.variable(name);
        // Each sum mentions the previous one twice, so without a record of what was visited the
        // walk would double at each of the 100 levels.
        sum = m.intermediate("s" + std::to_string(k), sum + term + sum);
        expected += (k ? " " : "") + name;
    }
    m.equations(sum, ref("x99") + sum);

    BipartiteGraph const graph(m.system(), noProvider);

    EXPECT_EQ(neighbours(graph, 0), expected);
    // Here x99 appears first and must not be listed again at the end, so the expected text is the
    // earlier list without its last name.
    EXPECT_EQ(neighbours(graph, 1), "x99 " + expected.substr(0, expected.rfind(' ')));
}

} // namespace
} // namespace mf::core
