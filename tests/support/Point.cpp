/*
 * Evaluates expressions of a system at one instant, with symbol values that are given or drawn
 * from a seed. Point passes an expression to its State, which replaces nodes such as derivatives,
 * delays and subsystem references by constants or simpler expressions and then runs an
 * ExpressionEvaluator, which calls back for the symbols. Other instants and the insides of
 * instances are further Points, built from a changed copy of the Setting and cached. A draw
 * depends on the seed, the path and the order of derivative, not on the instant, so that these
 * Points fit together.
 */
#include "support/Point.hpp"

#include "support/Random.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <cmath>
#include <map>

namespace support {

namespace arithmetic = lang::core::arithmetic;

namespace {

/// A value and an order of derivative.
using Symbol = std::pair<GeneralValuePath, std::size_t>;

// Tags are removed around the node and, for Der, around its operand too, so a tagged symbol finds
// the same entry as a bare one. A plain reference has order 0.
Symbol symbol_of(Expression const& e)
{
    Expression const& bare = pop_tags(e);
    if (bare.is(Kind::Der))
        return {used_path(pop_tags(bare.operand(0))), bare.get<Der>().level()};
    return {used_path(bare), bare.is(Kind::Dot) ? bare.get<Dot>().level() : 0};
}

/// Of the polynomial that a continuous variable or an input follows.
constexpr std::size_t degree = 6;

// The kinds at which the rewriter stops and calls State::prepared. A kind added here without a
// case there is replaced by its first operand.
constexpr KindSet needsHelp =
    only(Kind::Assertion, Kind::FunctionCall, Kind::Der, Kind::Integ, Kind::Delay, Kind::TransferFunction,
         Kind::Edge, Kind::InitialEvent, Kind::Update, Kind::Sample, Kind::Dot, Kind::SubsystemReference);

Expression total(Expression const& e)
{
    return scalar_index_of(Accum(accum::Id::Sum, e), 0);
}

} // namespace

// Resolves "wave" with any number of primes to a sine with known derivatives; other names, or
// another number of arguments, go to the default resolver.
Provider wave_provider()
{
    return [](FunctionName const& name, Types const& types) {
        // Each prime is one more derivative, and each derivative a quarter of a period.
        std::string const text = name.str();
        if (!text.starts_with("wave") || types.size() != 1)
            return lang::core::default_resolver(name, types);
        // acos(0) is a quarter of a period. For "wave''" the phase is half a period, and sin(x +
        // pi) = -sin(x) is indeed the second derivative.
        Constant const phase(std::acos(0.0) * static_cast<double>(std::ranges::count(text, '\'')));
        auto const evaluate = [phase](Constants const& x) {
            return arithmetic::operate(op::Id::Sin,
                                       Constants{arithmetic::operate(op::Id::Plus, Constants{x[0], phase})});
        };
        // The derivative is named by one more prime, which this same provider resolves when it is
        // asked for.
        return lang::core::ExternalFunctionInstance(types[0].withBase(ElementType::Real), evaluate,
                                                    {FunctionName(text + '\'')});
    };
}

// All that a State is built from. To change a point, copy this, edit the copy and build a new
// Point. The seed must stay declared before `time`, whose initializer draws from it.
struct Point::Setting {
    SystemBundle bundle;
    ExpressionTypeBundle types;
    std::uint64_t seed;
    SystemPath path;
    std::map<Symbol, Constant> given;

    /// Of the instant for which the values were given or drawn.
    double time = Random(seed).between(0.5, 1.5);
    // Time passed since `time`. The given values stay those of `time`, and polynomial() carries
    // them over to the present instant.
    double elapsed = 0;

    /// Whether delays give their history, which ends the cycles through them.
    bool isHistory = false;

    /// Tells the values of one instance from those of another.
    std::string prefix;
};

// Holds the evaluator, the rewriter and the caches for one Setting. The callbacks capture `this`,
// so a State must stay at its address; Point keeps it behind a shared pointer, and copies of a
// Point share it together with its caches.
class Point::State {
public:
    // Members are initialized in the order of their declaration, which this list relies on: the
    // system is read from the setting, the types from both, and the evaluator from the system and
    // the types.
    explicit State(Setting initial)
        : setting(std::move(initial)),
          system(setting.bundle.system(setting.path)),
          types(setting.path.empty() && setting.bundle.subsystems().empty()
                    ? system_types(system, setting.types({}).provider())
                    : setting.types(setting.path)),
          mEvaluator(constant_evaluator(system, types.provider()))
    {
        mEvaluator.recursiveSymbolFcn(
            [this](ValuePath const& path, ExpressionEvaluator const&) { return local(path, 0); });
        // A tuple is handed over as its prepared definition and not as a value, so it must have a
        // definition.
        mEvaluator.tupleFcn([this](ValuePath const& path) { return mPrepare(*valueAt(path).definition()); });
        mEvaluator.expressionType(types);
        // Explicit occurrences of time move together with the polynomials.
        mEvaluator.time(setting.time + setting.elapsed);
        // Earlier than any instant that is drawn, since those lie between 0.5 and 1.5.
        mEvaluator.startTime(0.25);
        mEvaluator.implicitAssertsOff();
    }

    Setting const setting;
    System const system;
    ExpressionType const types;

    Constant value(Expression const& e) { return mEvaluator(mPrepare(e)); }

    Point const& after(double duration, bool isHistory)
    {
        // The duration counts from this instant, not from `time`. The flag belongs to the key
        // because the same instant gives other values when delays yield their history.
        std::pair const key(duration, isHistory);
        if (!mOtherInstants.contains(key)) {
            Setting other = setting;
            other.elapsed += duration;
            other.isHistory = isHistory;
            mOtherInstants.emplace(key, Point(std::move(other)));
        }
        return mOtherInstants.at(key);
    }

    // The point within an instance, at the same instant and with the same seed. The longer prefix
    // makes two instances of one class draw different values.
    Point const& inside(SubsystemId const& id)
    {
        if (mInstances.contains(id))
            return mInstances.at(id);
        SubsystemInstance const& instance = system.subsystemInstances().at(id);
        Setting inner = setting;
        inner.path = instance.subsystemName();
        inner.prefix += std::string(id.view()) + '/';
        // The outer entries name values of the outer system, and the same path may mean something
        // else inside.
        inner.given.clear();
        // Arguments are evaluated here, in the outer system, where their symbols have their
        // meaning.
        for (InstanceArgument const& argument : instance.initList())
            inner.given[{argument.name(), 0}] = value(argument.value());
        // These come after the arguments so that they win: a value set for `r1["v"]` becomes the
        // entry v within r1, even if v is also an argument.
        for (auto const& [symbol, constant] : setting.given)
            if (auto const* path = symbol.first.asSubsystem(); path && path->subsystemId() == id)
                inner.given[{path->valuePath(), symbol.second}] = constant;
        return mInstances.emplace(id, Point(std::move(inner))).first->second;
    }

private:
    Value const& valueAt(ValuePath const& path) const
    {
        if (Value const* found = system.values().find(path))
            return *found;
        throw UndefinedValue(path);
    }

    /// Puts something that the evaluator knows in place of a node that it does not.
    Expression prepared(Expression const& e, Rewriter& recurse)
    {
        // Where the replacement still contains expressions, it goes through `recurse`, as these
        // may hold further nodes of the listed kinds. Derivatives, delays, hits and symbols come
        // back as finished constants. Integrals and transfer functions become fixed linear
        // formulas, which depend on their operands without integrating anything.
        switch (e.id()) {
        case Kind::FunctionCall: return recurse(FunctionExpansion()(e.get<FunctionCall>()));
        case Kind::Der: return derivative(e.operand(0), e.get<Der>().level());
        case Kind::Integ:
            return recurse(0.7 * e.operand(0) + 0.1 * total(e.get<Integ>().lowerLimit().value_or(0)));
        case Kind::Delay: return delayed(e.operand(0), e.operand(1), e.operand(2), types(e));
        case Kind::TransferFunction:
            return recurse(0.8 * Expression(used_path(e)) + 0.1 * total(e.operand(0)));
        case Kind::Edge: return Conversion(ElementType::Logical, recurse(e.operand(0)));
        case Kind::InitialEvent: return hit(0, 0);
        case Kind::Sample: return hit(e.get<Sample>().period(), e.get<Sample>().offset());
        case Kind::Dot:
        case Kind::SubsystemReference: return symbol(symbol_of(e));
        // What remains is Assertion and Update, which count as their first operand.
        default: return recurse(e.operand(0));
        }
    }

    Constant symbol(Symbol const& symbol)
    {
        auto const& [path, order] = symbol;
        if (path.isLocal())
            return local(path.local(), order);
        // A system on its own has no classes to look into, so a path into an instance is treated
        // like a continuous variable.
        if (setting.bundle.subsystems().empty())
            return polynomial(path, order);
        return inside(path.subsystem().subsystemId())(Dot(path.subsystem().valuePath(), order));
    }

    // The order of the tests matters. Continuous variables and inputs follow their polynomial,
    // given or not. For the others, a given value comes before the definition, and a given
    // derivative before the numerical one. A path that the system lacks throws UndefinedValue.
    Constant local(ValuePath const& path, std::size_t order)
    {
        Value const& content = valueAt(path);
        bool const isGiven = setting.given.contains({path, order});
        if (content.is<Continuous, Input>())
            return polynomial(path, order);
        if (isGiven)
            return drawn(path, order);
        // If only the value itself was given, it is the same at each displaced instant, so this
        // yields 0.
        if (order > 0)
            return derivative(path, order);
        if (auto const* constant = content.getIf<ConstantValue>())
            return constant->value();
        if (auto const* delay = content.getIf<Delayed>())
            return delayed(delay->expr(), delay->tau(), delay->hist(), types(path));
        if (auto const* sample = content.getIf<SampleHit>())
            return hit(sample->period(), sample->offset());
        return content.definition() ? value(*content.definition()) : drawn(path, 0);
    }

    /// The value at the instant for which values were given.
    Constant drawn(GeneralValuePath const& path, std::size_t order) const
    {
        Type const type = types(Expression(path));
        if (auto const found = setting.given.find({path, order}); found != setting.given.end())
            return arithmetic::conform(found->second, type);

        // The generator is seeded anew for each symbol and order, so a value does not depend on
        // what was evaluated before it. The elapsed time is left out of the hash because
        // polynomial() needs the same coefficients at each instant.
        Random random(qvf::hash_of(setting.seed, setting.prefix + testing::PrintToString(path), order));
        bool const isParameter = path.isLocal() && valueAt(path.local()).is<Parameter>();
        // Parameters are drawn positive. Types other than Real get 0 or 1, and 0 for derivatives.
        Constant const numbers = Array<double>(type.size(), [&](std::size_t) -> double {
            if (type.base() != ElementType::Real)
                return order == 0 && random.oneIn(2);
            return isParameter ? random.between(0.5, 2) : random.between(-1.5, 1.5);
        });
        return arithmetic::conform(numbers, type);
    }

    // The Taylor sum of the drawn derivatives up to order 6. For order 4 it is d4 + t d5 + t^2/2
    // d6, with t the elapsed time. Because the sum stops at the same total order for each
    // derivative, the polynomial of order 5 is exactly the derivative of this one.
    Constant polynomial(GeneralValuePath const& path, std::size_t order)
    {
        Constant const now = drawn(path, order);
        // At the base instant the drawn or given value is returned without any rounding.
        if (setting.elapsed == 0 || now.base() != ElementType::Real)
            return now;
        Expression taylor = now;
        double weight = 1;
        for (std::size_t k = 1; order + k <= degree; ++k) {
            // Builds t^k / k! step by step: t, then t * t/2, then t^2/2 * t/3.
            weight *= setting.elapsed / static_cast<double>(k);
            taylor = taylor + weight * Expression(drawn(path, order + k));
        }
        return ExpressionEvaluator()(taylor);
    }

    /// The central difference of fourth order.
    Constant derivative(Expression const& e, std::size_t level)
    {
        if (level == 0)
            return value(e);
        // A power of two, so that the displacements are exact in binary.
        constexpr double step = 0x1p-10;
        auto const at = [&](double steps) -> Expression {
            // Each level takes differences of the level below, so a second derivative needs 4 * 4
            // = 16 values. The expression is evaluated anew at each displaced instant, definitions
            // included.
            Constant const lower = after(steps * step, setting.isHistory).mState->derivative(e, level - 1);
            return arithmetic::convert(lower, ElementType::Real);
        };
        // For f = t and the step h this is (8 * 2h - 4h) / 12h = 1.
        return ExpressionEvaluator()((8 * (at(1) - at(-1)) - (at(2) - at(-2))) / (12 * step));
    }

    Constant delayed(Expression const& e, Expression const& tau, Expression const& history, Type const& type)
    {
        // The delay time is taken at the present instant. At the earlier one, delays within `e`
        // give their history, so a variable defined by its own delay is followed back once and no
        // further.
        return arithmetic::conform(setting.isHistory ? value(history) : after(-value(tau).real(), true)(e),
                                   type);
    }

    Constant hit(double period, double offset) const
    {
        // The prefix is not hashed, so equal periods and offsets agree across all instances, as
        // sampling clocks do.
        return Constant(Random(qvf::hash_of(setting.seed, period, offset)).oneIn(2));
    }

    ExpressionEvaluator mEvaluator;
    Rewriter mPrepare{needsHelp,
                      [this](Expression const& e, Rewriter& recurse) { return prepared(e, recurse); }};
    std::map<std::pair<double, bool>, Point> mOtherInstants;
    std::map<SubsystemId, Point> mInstances;
};

Point::Point(Setting setting) : mState(std::make_shared<State>(std::move(setting))) {}

Point::Point(SystemBundle const& bundle, std::uint64_t seed, Provider provider)
    : Point(Setting{bundle, system_bundle_types(bundle, provider), seed})
{
}

Point::Point(System const& system, std::uint64_t seed, Provider provider)
    : Point(SystemBundle(system), seed, std::move(provider))
{
}

Point::Point(ValueMap const& values, std::uint64_t seed, Provider provider)
    : Point(System().withValues(values), seed, std::move(provider))
{
}

Point& Point::set(Expression const& symbol, Constant const& value)
{
    // The State is not edited but replaced, since its caches hold results of the old values.
    // Copies made before keep the old State and its values.
    Setting setting = mState->setting;
    if (symbol.is(Kind::Time))
        setting.time = value.real();
    else
        setting.given[symbol_of(symbol)] = value;
    return *this = Point(std::move(setting));
}

Constant Point::operator()(Expression const& e) const
{
    return mState->value(e);
}

Point Point::moved(Expression const& symbol, std::size_t position, double step) const
{
    Constant const old = (*this)(symbol);
    // Only the element at `position` changes. set() acts on a copy, so this point keeps its value,
    // and the new one is conformed to the symbol's type when it is read.
    return Point(*this).set(symbol, Array<double>(old.size(), [&](std::size_t i) {
                                return old.real(i) + (i == position ? step : 0);
                            }));
}

Point Point::after(double duration) const
{
    return mState->after(duration, mState->setting.isHistory);
}

Point Point::inside(SubsystemId const& instance) const
{
    return mState->inside(instance);
}

Type Point::typeOf(Expression const& e) const
{
    return mState->types(e);
}

System const& Point::system() const
{
    return mState->system;
}

// Sizes and base types must match. The tolerance is absolute up to magnitude 1 and relative above:
// with 1e-6, numbers near 1000 may differ by about 0.001.
testing::AssertionResult nearlyEqual(Constant const& a, Constant const& b, double tolerance)
{
    bool agree = a.size() == b.size() && a.base() == b.base();
    for (std::size_t i = 0; agree && i < a.numElements(); ++i) {
        double const x = a.real(i);
        double const y = b.real(i);
        // If either number is not finite, the difference says nothing, so the two are compared as
        // constants.
        agree = std::isfinite(x) && std::isfinite(y)
                    ? std::abs(x - y) <= tolerance * std::max({1.0, std::abs(x), std::abs(y)})
                    : Constant(x) == Constant(y);
    }
    if (agree)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << a << " (" << value_type(a) << ") differs from " << b << " (" << value_type(b) << ')';
}

} // namespace support
