/*
 * Builds small random models from a seed. The constructor of the model class states parameters,
 * held values, equations and events in that order, because later parts refer by name to values
 * that earlier ones added. The values behind the random expressions are kept apart from the
 * model's own until the end, when both are joined into one system. A bundle embeds one such system
 * twice in another, and the runners pass either kind to a check, seed after seed.
 */
#include "support/RandomSystems.hpp"

#include "support/Model.hpp"
#include "support/Text.hpp"

namespace support {
namespace {

/// States a model whose own values stand behind those of its random expressions.
class RandomModel : public Model {
public:
    RandomModel(std::uint64_t seed, RandomOptions const& options) : mExpressions(seed, options)
    {
        Expression const gain = addParameters();
        addEquations(gain + addHeldValues());
        addEvents();
        observable("watched", Observable({}, any(), {}, {}, Priority::None, gain));
        constraint(any());
        check(model_assert(condition()));
        zc(scalar());
        intermediate("unused", any());
    }

    // The values behind the random expressions come first, since the model's own values are
    // defined with them and the list must stay in dependency order.
    System whole() const
    {
        System const own = system();
        ValueMap values = mExpressions.values();
        values.append(own.values());
        return own.withValues(values);
    }

private:
    Expression any() { return mExpressions.of(mExpressions.type(ElementType::Real)); }
    Expression scalar() { return mExpressions.of(Type::scalar()); }
    Expression condition() { return mExpressions.of(Type::scalar(ElementType::Logical)); }

    Expression addParameters()
    {
        // `k` and `sameAsK` get the same number, so the model holds two equal constants, and
        // `folded` is its square: 1.5 gives 2.25. As the number stays positive, `-k` can serve as
        // a lower bound below 9 further down.
        double const number = mExpressions.random().between(0.5, 2);
        Expression const k = constant("k", number);
        Expression const folded = derived("folded", k * constant("sameAsK", number));
        return derived("gain", folded + parameter("scale"));
    }

    /// Their sum.
    Expression addHeldValues()
    {
        Expression const test = condition();
        // Both modes have the same definition, so they are duplicates of each other. The inner
        // choice is reached only when `test` is false, and then `alsoOn` is false too and yields
        // 2.
        Expression const switched =
            Conditional{mode("on", test), scalar(), Conditional(mode("alsoOn", test), 1, 2)};
        Expression const cached = add("cached", Cache(scalar()));
        Expression const late = add("late", Delayed(scalar(), ref("k") / 10, ref("gain"), 1));
        Expression const tick = add("tick", SampleHit(0.5, 0));
        // The update names `held` before `add` creates it below, so the variable refers to itself:
        // it keeps its value except when `tick` holds.
        Expression const update = Conditional(tick, ref("held") + scalar(), ref("held"));
        return sum_of({switched, cached, late,
                       add("held", DiscreteExplicit(Priority::High, ref("k"), update)), input("drive")});
    }

    void addEquations(Expression const& source)
    {
        Continuous const bounded(Priority::High, ref("gain"), 1e-6, {MFFlagStrings::interfaceFlag()}, {},
                                 Range(-ref("k"), 9));
        Expression const port = add("port", bounded);
        // `source` sums the gain and all the held values, so this one equation makes each of them
        // matter to the state `port`.
        equation(dot(port) + port - source);
        initialEquation(port - scalar());
        // Between two and four blocks, each with one equation and one observable.
        for (std::size_t i = 0, count = 2 + mExpressions.random().below(3); i < count; ++i) {
            block("Block" + std::to_string(i));
            Type const type = mExpressions.type(ElementType::Real);
            Expression const x = mExpressions.variable(type);
            Expression const rhs = mExpressions.of(type);
            // About half of the blocks fix a derivative and the others the variable itself. `x`
            // and `rhs` share a type, so the difference is well typed, but `rhs` may contain `x`
            // again.
            equation((mExpressions.random().oneIn(2) ? dot(x) : x) - rhs);
            observable("output" + std::to_string(i), x);
        }
    }

    void addEvents()
    {
        Expression const level = discrete("level", ref("k"));
        Expression const first = Edge(condition());
        // Both branches set `level`: the else branch at initialization, the main one on a rising
        // condition, from the value that `level` had before.
        Event const otherwise = when(InitialEvent(), {level - scalar()});
        event(when(first, {level - Last(scalar())}, {}, otherwise));
    }

    RandomExpressions mExpressions;
};

template <class Made>
void run_cases(std::size_t count, Made (*make)(std::uint64_t, RandomOptions const&),
               FunctionRef<void(Made const&)> check)
{
    for_each_seed(count, [&](std::uint64_t seed, std::function<std::string()>& story) {
        Made const model = make(seed, {.depth = 3});
        // The story is set before the check, so that it is there if the check fails. It holds a
        // copy of the model and makes the text only when asked.
        story = [model] { return text(model); };
        check(model);
    });
}

} // namespace

System random_system(std::uint64_t seed, RandomOptions const& options)
{
    return RandomModel(seed, options).whole();
}

SystemBundle random_bundle(std::uint64_t seed, RandomOptions const& options)
{
    // The hashed seed makes the part differ from the top, which uses the plain seed.
    System const part = random_system(qvf::hash_of(seed), options);
    RandomModel top(seed, options);
    Random random(seed);
    for (std::string const id : {"first", "second"}) {
        std::vector<std::pair<std::string, Expression>> arguments;
        for (auto const& [path, value] : part.values()) {
            if (!value.is<Parameter>())
                continue;
            Type const& type = value.get<Parameter>().type();
            Expression const one = make_constant(type, 1);
            // The coin is tossed anew for each instance, so the two agree on a parameter where
            // both tosses fail and may differ elsewhere. Parameters that are not real always get
            // the plain one.
            bool const varies = type.base() == ElementType::Real && random.oneIn(2);
            // Multiplying by `one` gives the scalar the parameter's type: with `k` at 1.5, a
            // vector of three gets 1.5 in each element.
            arguments.emplace_back(to_string(path),
                                   varies ? one * ref(random.pick({"k", "folded", "gain"})) : one);
        }
        // Each model of this class has a `port`, so the name exists in the part as well as in the
        // top. These equations add no unknown of the top.
        top.equation(top.instance(id, "Part", arguments)["port"] - ref("port"));
    }
    return SystemBundle(top.whole(), {{"Part", part}});
}

void for_random_systems(std::size_t count, FunctionRef<void(System const&)> check)
{
    run_cases(count, random_system, check);
}

void for_random_bundles(std::size_t count, FunctionRef<void(SystemBundle const&)> check)
{
    run_cases(count, random_bundle, check);
}

} // namespace support
