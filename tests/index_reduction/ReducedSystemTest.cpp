/*
 * Checks whole index reductions against solutions known in closed form. A test reduces a model,
 * and Trajectory then gives a value to each variable of the result, tracing those that the
 * reduction made back to the solution of the input. At that point expect_reduced evaluates the
 * residuals and compares the observables with those of the input. Tests add checks on the exact
 * text, names, flags and reports where these matter. The last one compares the two algorithms on
 * random linear systems.
 */
#include "index_reduction/Reduction.hpp"

#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/index_reduction/IndexReductionAlgorithm.hpp"
#include "mfxform/platform/expr/LowerTimeDerivative.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Random.hpp"

namespace mf::core {
namespace {

using namespace support;

// Solutions are written as expressions in this time, so that they can be differentiated as well as
// evaluated.
Expression const t = Time();

/// The variables and inputs of a model, by name, as expressions in time.
using Solution = std::map<std::string, Expression>;

/// Follows a solution of the input with every variable of the reduced system.
class Trajectory {
public:
    // Keeps a reference to the reduction, which must therefore outlive this object, but owns its
    // solution.
    Trajectory(Reduction const& reduction, Solution solution)
        : mReduction(reduction), mSolution(std::move(solution))
    {
    }

    // Sets each continuous variable and input, and its first derivative, from its meaning in time.
    // Values of other kinds are passed over here.
    Point at(double time) const
    {
        Point point(mReduction.system, 1);
        point.set(t, time);
        // The meanings depend on time alone, so they are evaluated at this copy, which holds the
        // time and none of the values set in the loop.
        Point const clock = point;
        for (auto const& [path, value] : mReduction.system.values()) {
            if (!value.is<Continuous, Input>())
                continue;
            // A derivative in the meaning is first turned into an explicit expression, for example
            // der(sin(t)) into cos(t), before it is evaluated.
            point.set(path, clock(LowerTimeDerivative()(meaningOf(path))));
            point.set(Dot(path), clock(LowerTimeDerivative()(der(meaningOf(path)))));
        }
        return point;
    }

private:
    // Gives a variable as an expression in time. A name of the input is looked up in the solution,
    // where a missing one throws. A name that starts with ir_ is derived from the meaning of its
    // parent, which may itself be a made variable: a dummy derivative of an element of q first
    // leads to that element and then to q.
    Expression meaningOf(ValuePath const& path) const
    {
        std::string const name = to_string(path);
        if (!name.starts_with("ir_"))
            return mSolution.at(name);

        Expression const parent = meaningOf(parentOf(path));
        // Elements are made in order, so the number of earlier ones from the same parent is the
        // index: a second variable made from q stands for element 1.
        if (name.starts_with("ir_scalar_variable_") || name.starts_with("ir_input_derivative_"))
            return scalar_index_of(parent, elderSiblings(name));
        // The first variable of this kind for a parent is its first derivative, the next its
        // second, hence the added 1.
        if (name.starts_with("ir_dot_order_reduced_"))
            return der(parent, elderSiblings(name) + 1);
        // The order of a dummy derivative cannot be read from its name, so it is taken from the
        // reports. The remaining kinds, such as ir_replaced_dot_0, stand for a first derivative.
        return der(parent, name.starts_with("ir_dummy_derivative_") ? reportedOrder(path) : 1);
    }

    // Works for continuous variables that carry the info of a transform, which it dereferences
    // without a test. The container is left out of the result, so the models used with this class
    // keep such parents at the top level.
    ValuePath parentOf(ValuePath const& path) const
    {
        return {{}, *mReduction.system.values().at(path).get<Continuous>().info()->parent()};
    }

    /// How many variables of the same base name were made from the same parent before this one.
    std::size_t elderSiblings(std::string const& name) const
    {
        std::string const base = name.substr(0, name.rfind('_') + 1);
        std::size_t count = 0;
        // Looks up every lower number of the same base name, so the numbering has to run from 0
        // without gaps. If numbers 0 and 1 come from q and 2 from another parent, then number 2
        // has no elder sibling.
        for (int k = 0; base + std::to_string(k) != name; ++k)
            count += parentOf(path(base + std::to_string(k))) == parentOf(path(name));
        return count;
    }

    // Tries the orders from 1 to 19 and returns the first for which the reports contain the
    // message with this dummy, order and parent. A dummy without such a message is an error in the
    // test's view and throws.
    std::size_t reportedOrder(ValuePath const& dummy) const
    {
        for (std::size_t order = 1; order < 20; ++order)
            if (std::ranges::count(mReduction.reports, said("IndexReductionPrintDummies",
                                                            {to_string(dummy), std::to_string(order),
                                                             to_string(parentOf(dummy))})))
                return order;
        throw std::logic_error("a dummy derivative was not reported");
    }

    Reduction const& mReduction;
    Solution mSolution;
};

/// The result is square and of first order, and along the solution all its equations hold and the
/// observables are what they were.
void expect_reduced(Reduction const& r, Solution const& solution, double time = 0.3)
{
    // A fatal assertion leaves just this function, so the caller goes on after a failure. The
    // checks below would say nothing about a model that was not changed.
    ASSERT_TRUE(r.changed) << testing::PrintToString(r.reports);
    SCOPED_TRACE(text(r.system));
    ASSERT_TRUE(wellFormed(r.system));
    EXPECT_THAT(names_of<Continuous>(r.system), SizeIs(r.system.equations().size()));
    EXPECT_EQ(names(r.system.observables()), names(r.input.observables()));
    // A derivative that remains must be of level 1 and of a continuous variable, so neither a
    // higher order nor the derivative of an input may be left over.
    for_each_expression(r.system, [&](Expression const& e) {
        for_each_node(e, Kind::Dot, [&](Expression const& dot) {
            EXPECT_EQ(dot.get<Dot>().level(), 1u);
            EXPECT_TRUE(r.system.values().at(dot.get<Dot>().id().local()).is<Continuous>()) << dot;
        });
    });

    Point const after = Trajectory(r, solution).at(time);
    for_each_expression(
        r.system, [&](Expression const& e) { EXPECT_NEAR(after.real(e), 0, 1e-8) << e; },
        Parts::Equations | Parts::ConstraintEquations);
    // Takes the input as its own result, so that the same class can evaluate the original
    // observables. It is a named variable because Trajectory refers to it.
    Reduction const unreduced{r.input, r.input};
    Point const before = Trajectory(unreduced, solution).at(time);
    for (auto const& [path, observable] : r.system.observables())
        EXPECT_TRUE(
            nearlyEqual(after(observable.expression()), before(r.input.observables().at(path).expression())));
}

Strings named_from(std::string_view base, System const& system)
{
    Strings found = names(system.values());
    std::erase_if(found, [&](std::string const& name) { return !name.starts_with(base); });
    return found;
}

/// Exact at time 0, as far as first derivatives can tell.
Solution const indexTwoSolution{{"x", 1 - t / 4}, {"y", pow(1 - t / 4, 3)}, {"z", -0.25}};

// Here v is the first derivative of x, and f is twice the second.
Solution const massSolution{{"x", sin(t)}, {"v", cos(t)}, {"f", -2 * sin(t)}};

// The two voltages add up to the source, and the current equals both the derivative of v1 and
// twice that of v2. It stays an unevaluated derivative until a point is computed.
Solution loop_solution(Expression const& source)
{
    return {{"v1", 2 * source / 3}, {"v2", source / 3}, {"i", der(2 * source / 3)}};
}

// Adds the entries of the second map to the first. Where both have a name, the first one's entry
// is kept, as merge does not overwrite.
Solution with(Solution solution, Solution more)
{
    solution.merge(more);
    return solution;
}

TEST(IndexReduction, GivesANonlinearIndexTwoSystemOneDummyDerivative)
{
    // These words ask for dummy derivatives, while 1 and 2 in the tests below give constraint
    // equations instead.
    for (unsigned word : {5, 6}) {
        Reduction const r = reduce(nonlinear_index_two(), word);

        // Time 0 is required: there x = y = 1, z = -0.25 and the derivative of y is 3 * -0.25 =
        // -0.75, so that -0.75 + 1 - 0.25 = 0. Later the chosen solution no longer fits.
        expect_reduced(r, indexTwoSolution, 0);
        // The equation y - x^3 stays and its derivative is added. The derivative of y becomes an
        // algebraic unknown, and that of x gets a name, so that a dot remains in one equation
        // only: five equations for x, y, z and the two new variables.
        EXPECT_THAT(text(r.system.equations()),
                    ElementsAre("ir_replaced_dot_0 - dot(x)", "ir_replaced_dot_0 - z",
                                "ir_dummy_derivative_0 + y + z", "y - x^3",
                                "ir_dummy_derivative_0 - 3*x^2*ir_replaced_dot_0"));
        EXPECT_THAT(
            r.reports,
            ElementsAre(said_index(2),
                        said("IndexReductionPrintDummies", {"ir_dummy_derivative_0", "1", "y"}),
                        said("IndexReductionSuccess"),
                        said("IndexReductionPrintDiffEquation", {"dot(y) - 3*x^2*dot(x)", "1", "y - x^3"})));
    }
}

TEST(IndexReduction, PutsItsConstraintsAfterThoseOfTheInput)
{
    Model m = nonlinear_index_two();
    m.constraint(dot(ref("x")) - ref("z"));
    for (unsigned word : {1, 2}) {
        Reduction const r = reduce(m, word);

        expect_reduced(r, indexTwoSolution, 0);
        // The input's own constraint comes first and keeps its dot, and the equation that had to
        // be differentiated follows it.
        EXPECT_THAT(text(r.system.constraint_equations()), ElementsAre("dot(x) - z", "y - x^3"));
        EXPECT_THAT(named_from("ir_dummy", r.system), IsEmpty());
    }
}

TEST(IndexReduction, MakesAMassOnAPathAlgebraic)
{
    Reduction const r = reduce(mass_on_path(sin(t)), 5);

    expect_reduced(r, massSolution);
    EXPECT_THAT(r.reports, Contains(said_index(3)));
    // The path fixes position and speed alike, so no state is left: three variables of the model
    // and three made ones, in six equations without a dot.
    EXPECT_THAT(text(r.system.equations()), testing::AllOf(SizeIs(6), testing::Each(Not(HasSubstr("dot(")))));
}

TEST(IndexReduction, ReducesThePendulumWithConstraintEquations)
{
    // The swing that just reaches the top.
    Expression const angle = 2 * atan(sinh(t));
    // At time 0 the angle is 0 and its rate is 2, which gives lambda = 4 + 1 = 5.
    Solution const swing{{"x", sin(angle)},
                         {"y", -cos(angle)},
                         {"u", der(sin(angle))},
                         {"v", der(-cos(angle))},
                         {"lambda", pow(der(angle), 2) + cos(angle)}};
    for (unsigned word : {1, 2}) {
        Reduction const r = reduce(pendulum_chain(), word);

        expect_reduced(r, swing);
        EXPECT_THAT(r.system.equations(), SizeIs(13));
        // The constraints may restrict values but must not mention derivatives.
        EXPECT_THAT(text(r.system.constraint_equations()),
                    testing::AllOf(SizeIs(4), testing::Each(Not(HasSubstr("dot(")))));
        // Second derivatives are brought down to first order by a variable for the first
        // derivative, tied here to the one that replaces the dot.
        EXPECT_THAT(text(r.system.equations()), Contains("ir_dot_order_reduced_1 - ir_replaced_dot_1"));
    }
}

TEST(IndexReduction, ReducesALinearLoopWhoseSourceOrMassIsNot)
{
    for (unsigned word : {1, 2, 5, 6})
        expect_reduced(reduce(capacitor_loop(sin(t)), word), loop_solution(sin(t)));

    Model m = capacitor_loop(t);
    Expression const a = m.variable("a");
    // The coefficient of dot(a) is a itself, so this part is not linear in the unknowns; a = t
    // solves it, as t * 1 - t = 0.
    m.equation(a * dot(a) - t);
    expect_reduced(reduce(m, 5), with(loop_solution(t), {{"a", t}}));
}

TEST(IndexReduction, AcceptsAFullMassMatrix)
{
    Model m = mass_on_path(sin(t));
    auto const [i1, i2] = m.variables("i1", "i2");
    // Both equations hold both derivatives, so neither gives one by itself. With rates 1 and 2
    // they read 2 + 2 - 4 = 0 and 1 + 6 - 7 = 0.
    m.equations(2 * dot(i1) + dot(i2) - 4, dot(i1) + 3 * dot(i2) - 7);

    expect_reduced(reduce(m, 5), with(massSolution, {{"i1", t}, {"i2", 2 * t}}));
}

TEST(IndexReduction, SubstitutesDummiesInEveryPart)
{
    Model m = nonlinear_index_two();
    // This derivative turns into a dummy, so wherever it is used below it has to be replaced; one
    // left behind would refer to a derivative that no longer exists as such.
    Expression const rate = dot(ref("y"));
    Origin const origin = m.block("Block");
    m.intermediate("w", rate);
    m.add("held", Cache(rate, origin));
    m.mode("falling", lt(rate, 0));
    m.initialEquation(rate);
    // The rate is -0.75 at time 0, so this constraint holds along the solution and expect_reduced
    // can check it.
    m.constraint(rate + 0.75);
    m.observable("rate", rate);
    m.check(model_assert(lt(rate, 1)));
    m.zc(rate);
    m.event(when(Edge(gt(rate, 0)), {m.discrete("d") - rate}));
    m.instance("part", "Part", {{"p", rate}});

    Reduction const r = reduce(m, 5);

    expect_reduced(r, indexTwoSolution, 0);
    EXPECT_THAT(text(r.system), Not(HasSubstr("dot(y)")));
    EXPECT_THAT(text(r.system.initial_equations()), ElementsAre("ir_dummy_derivative_0"));
    // Rewriting a cache must not lose where it came from.
    EXPECT_EQ(r.system.values().at(path("held")).get<Cache>().origin(), origin);
}

TEST(IndexReduction, MakesVariablesThatLeadBackToTheModel)
{
    Model m;
    Expression const x = m.add("C.x", Continuous(Priority::High, 5.0, 1e-9));
    // Occupies the first name that the reduction would choose, so the dummy must take the number
    // 1.
    Expression const f = m.variable("ir_dummy_derivative_0");
    m.equation(dot(x) - f, {MFFlagStrings::nodalFlag()});
    m.equation(x - sin(t), {MFFlagStrings::kvlFlag()});

    System const out = reduce(m, 5).system;

    TransformInfo const info(TransformType::IndexReduction, ContainerPath("C"), Origin::MAX_NOTE(),
                             ValueTail("x"), ValueTail("x"));
    // The new variable takes over the tolerance of C.x but neither its start value 5 nor its
    // priority, and its info leads back to x in the container C.
    EXPECT_EQ(out.values().at(path("ir_dummy_derivative_1")),
              Value(Continuous(Priority::None, 0.0, 1e-9, {}, {}, {}, info)));
    EXPECT_EQ(out.equations()[0].flags(), Flags{MFFlagStrings::nodalFlag()});
    EXPECT_EQ(out.equations()[1].flags(), Flags{MFFlagStrings::kvlFlag()});
    // The differentiated equation comes last and does not inherit the flags of the one it was made
    // from.
    EXPECT_THAT(out.equations()[2].flags(), IsEmpty());
}

TEST(IndexReduction, SplitsVectorsAndTheirDotsInEveryPart)
{
    Model m;
    Expression const q = m.variable("q", column({1, 1}));
    Expression const z = m.variable("z");
    Expression const x = scalar_index_of(q, 0);
    Expression const y = scalar_index_of(q, 1);
    // Written with vectors, this is the same system as the nonlinear one of index 2, with q
    // holding x and y, so the same solution applies at time 0.
    m.equations(dot(q) - Concatenate({z, -y - z}, Concatenate::vertically), y - pow(x, 3));
    m.observable("rates", m.intermediate("w", 2 * dot(q)));
    m.initialEquation(scalar_index_of(dot(q), 1));

    Solution const solution{{"q", Concatenate({indexTwoSolution.at("x"), indexTwoSolution.at("y")}, 0)},
                            {"z", -0.25}};
    for (unsigned word : {1, 5})
        expect_reduced(reduce(m, word), solution, 0);
}

TEST(IndexReduction, ReadsAMatrixTimesAVectorAsTheTrueProduct)
{
    Model m = nonlinear_index_two();
    Expression const states = Concatenate({ref("x"), ref("y")}, Concatenate::vertically);
    // Six different numbers in a 3 by 2 shape reveal any mix-up of rows and columns. Element 1 is
    // 3*x + 4*y, which is 7 at time 0.
    Expression const w = m.intermediate("w", matrix_product(matrix({{1, 2}, {3, 4}, {5, 6}}), states));
    Expression const second = m.intermediate("second", scalar_index_of(w, 1));
    m.equation(m.variable("s") - second);
    m.observable("w", w);

    Expression const s = 3 * indexTwoSolution.at("x") + 4 * indexTwoSolution.at("y");
    expect_reduced(reduce(m, 5), with(indexTwoSolution, {{"s", s}}), 0);
}

TEST(IndexReduction, DifferentiatesThroughIntermediatesAndTableLookups)
{
    Expression const a = ref("a");
    // The function comes with its derivative cos(a), so reduction can differentiate the lookup
    // without knowing the table.
    Function const table({path("a")}, ExternalCall("tlu2_1d_akima_linear_value", {a}), {cos(a)});
    // Answers for every function name with the same wave function, whatever the table call is
    // named.
    Provider const tables = [](FunctionName const&, Types const& types) {
        return wave_provider()("wave", types);
    };
    Model m = capacitor_loop(ref("source"));
    m.intermediate("source", 2 * m.intermediate("looked_up", FunctionCall(table, {t})));

    System const out = IndexReductionXform(tables, IndexReductionOptions(1))(m.system());

    EXPECT_THAT(text(out.equations()), Contains(HasSubstr("2*cos(time)")));
}

TEST(IndexReduction, TiesAVariableToEachElementOfADifferentiatedInput)
{
    struct Case {
        Type type;
        Constant gains;
        Expression source;
        Strings ties;
    };
    Expression const u = ref("u");
    Expression const k = ref("k"); // an index that stays, so that the shape matters
    // The shapes range from a scalar to a 2 by 2 matrix. All elements of the input are tied, even
    // if the source reads just one: in the third case u[1] alone enters, yet u[0] has its variable
    // too.
    Case const cases[] = {
        {Type::scalar(), Constant(2.0), u, {"ir_input_derivative_0 - u"}},
        {Type::array({1, 1}),
         column({2}),
         ScalarIndex(matrix_product(column({5}), u), {k}),
         {"ir_input_derivative_0 - u"}},
        {Type::array({1, 2}),
         row({2, 3}),
         ScalarIndex(u, {k, k + index_constant(1)}),
         {"ir_input_derivative_0 - u[0]", "ir_input_derivative_1 - u[1]"}},
        {Type::array({2, 2}),
         matrix({{2, 3}, {4, 5}}),
         ScalarIndex(matrix_product(u, column({1, 7})), {k}),
         {"ir_input_derivative_0 - u[0]", "ir_input_derivative_3 - u[3]"}},
    };
    for (Case const& c : cases) {
        Model m = capacitor_loop(pow(c.source, 3));
        m.input("u", c.type);
        m.derived("k", index_constant(0));
        Expression const signal = c.gains * sin(t);
        // Builds the source as a function of time by putting the signal in place of u and index 0
        // in place of k, the only other name. In the third case this gives 3*sin(t), in the last
        // (2*1 + 3*7)*sin(t) = 23*sin(t).
        Expression const source = rewrite(c.source, Kind::Reference, [&](Expression const& e, Rewriter&) {
            return e == u ? signal : index_constant(0);
        });

        Reduction const r = reduce(m, 1);

        expect_reduced(r, with(loop_solution(pow(source, 3)), {{"u", signal}}));
        EXPECT_THAT(text(r.system.equations()), testing::IsSupersetOf(c.ties));
    }
}

TEST(IndexReduction, TiesAnInputThatOnlyAConstraintDifferentiates)
{
    Model m = capacitor_loop(sin(ref("u")));
    m.input("u");
    // No equation uses ramp, so its derivative is found just by looking at the constraints as
    // well. With ramp = 3*t the constraint holds.
    m.constraint(dot(m.input("ramp")) - 3);

    Reduction const r = reduce(m, 5);

    expect_reduced(r, with(loop_solution(sin(2 * t)), {{"u", 2 * t}, {"ramp", 3 * t}}));
    EXPECT_THAT(text(r.system.equations()), Contains("ir_input_derivative_1 - ramp"));
}

TEST(IndexReduction, NamesTheDotOfAnInputDerivativeThatIsSurplusOrRepeated)
{
    Expression const v = ref("input_derivative0");
    Expression const a = ref("a");
    auto const reduced = [&](Expression const& equation) {
        // The mass on a path makes a reduction necessary; the two added equations alone would not.
        Model m = mass_on_path(sin(t));
        m.variables("a", "input_derivative0");
        m.equations(equation, v - m.input("u"));
        Reduction const r = reduce(m, 5);
        expect_reduced(r, with(massSolution, {{"a", t}, {"u", t}, {"input_derivative0", t}}));
        return r.system;
    };

    // With a, u and the input derivative all equal to t, each rate is 1, so both forms hold: 1 - 1
    // = 0 and 1 - 1 * 1 = 0. The repeated derivative gets a variable of its own kind.
    EXPECT_THAT(named_from("ir_replaced", reduced(dot(a) - dot(v))), ElementsAre("ir_replaced_dot_0"));
    EXPECT_THAT(named_from("ir_replaced", reduced(dot(a) - dot(v) * dot(v))),
                ElementsAre("ir_replaced_input_dot_0"));
}

TEST(IndexReduction, ReordersEquationsSoThatEachNeedsOnlyThoseBeforeIt)
{
    // Adding 64 asks for the reordering. The equations must be those of word 5, in whatever order.
    Reduction const r = reduce(mass_on_path(sin(t)), 5 + 64);

    EXPECT_THAT(text(r.system.equations()),
                testing::UnorderedElementsAreArray(text(reduce(mass_on_path(sin(t)), 5).system.equations())));
    std::set<ValuePath> known;
    std::size_t count = 0;
    for (Equation const& equation : r.system.equations()) {
        for_each_node(equation.expression(), Kind::Reference,
                      [&](Expression const& e) { known.insert(e.path()); });
        // Each equation has to bring in exactly one name not seen before, so after n equations n
        // names are known and the system can be solved from top to bottom.
        EXPECT_EQ(known.size(), ++count) << text(r.system);
    }
}

/// A structurally regular system, forced so that the solution is one.
Model random_linear_model(Random& random, Solution& solution)
{
    Model m;
    Expressions variables;
    Expressions waves;
    // Gives 2 to 7 variables, each with a sine wave of its own frequency and phase as its
    // solution.
    for (std::size_t i = 0, count = 2 + random.below(6); i < count; ++i) {
        variables.push_back(m.variable("x" + std::to_string(i)));
        waves.push_back(sin(random.between(0.5, 1.5) * t + random.between(0, 3)));
        solution.emplace(text(variables[i]), waves[i]);
    }
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // Equation i always holds variable i or its derivative, which gives every equation a
        // partner and keeps the structure regular. Up to two more terms are drawn, and the set
        // drops repeated ones.
        std::set<std::pair<std::size_t, bool>> terms{{i, random.oneIn(4)}};
        for (std::size_t more = random.below(3); more > 0; --more) {
            std::size_t const j = random.below(variables.size());
            terms.insert({j, random.oneIn(2)});
        }
        Expressions summands;
        for (auto const& [j, isDot] : terms) {
            double const factor = random.between(1, 2);
            summands.push_back(factor * (isDot ? dot(variables[j]) : variables[j]));
            // Subtracts the same factor times the wave or its derivative, so each term vanishes
            // along the solution and so does the whole equation.
            summands.push_back(-factor * LowerTimeDerivative()(isDot ? der(waves[j]) : waves[j]));
        }
        m.equation(sum_of(summands));
    }
    return m;
}

template <class Algorithm>
std::multiset<NodeId> differentiated_by(System const& system)
{
    BipartiteGraph graph(system, noProvider);
    EXPECT_TRUE(Algorithm(graph, 128).run());
    std::multiset<NodeId> equations;
    for (EquationNode const& node : graph.equations())
        if (node.hasSuccessor())
            equations.insert(node.chain);
    return equations;
}

TEST(IndexReduction, BothAlgorithmsAgreeOnRandomLinearSystemsAndKeepTheirSolution)
{
    std::map<unsigned, int> reduced;
    // Stops at the first seed that fails, so that the trace names that one.
    for (std::uint64_t seed = 0; seed < 200 && !HasFailure(); ++seed) {
        Random random(seed);
        Solution solution;
        Model const m = random_linear_model(random, solution);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text(m.system()));

        EXPECT_EQ(differentiated_by<FundIndexReductionAlgorithm>(m.system()),
                  differentiated_by<ExtdIndexReductionAlgorithm>(m.system()));
        for (unsigned word : {1, 2, 5, 6}) {
            // Some of the systems need no reduction and come back unchanged, which is no failure.
            if (Reduction const r = reduce(m, word); r.changed) {
                expect_reduced(r, solution);
                ++reduced[word];
            }
        }
    }
    for (unsigned word : {1, 2, 5, 6})
        EXPECT_GT(reduced[word], 80) << "word " << word;
}

} // namespace
} // namespace mf::core
