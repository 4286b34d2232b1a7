/*
 * Grows a random expression from the top down: make chooses a kind of node for the wanted type,
 * and the helper for that kind asks make for operands one level lower, until leaf ends the branch.
 * On the way, references and definitions are entered in mValues and finished parts in mMade, from
 * which later draws reuse them. Arguments are bounded or shifted before they reach an operator
 * with a limited domain, a jump or a kink. The runners use a new generator for each seed and pass
 * its expression, System and Point to the check.
 */
#include "support/RandomExpressions.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/ExpressionEvaluator.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"
#include "support/Text.hpp"

// Draws stand in statements or braces of their own: the order in which arguments are evaluated is up
// to the compiler, and a seed must give the same expression everywhere.

namespace support {

using enum op::Id;

namespace {

Type const logical = Type::scalar(ElementType::Logical);

/// Between 0.5 and 2.5.
Expression positive(Expression const& x)
{
    return 1.5 + sin(x);
}

/// Between -0.8 and 0.8.
Expression small(Expression const& x)
{
    return 0.8 * tanh(x);
}

void run_cases(std::size_t count, RandomOptions const& options, bool onlyReal,
               FunctionRef<void(RandomCase const&)> check)
{
    for_each_seed(count, [&](std::uint64_t seed, std::function<std::string()>& story) {
        RandomExpressions generator(seed, options);
        Type const type = onlyReal ? generator.type(ElementType::Real) : generator.type();
        Expression const e = generator.of(type);
        // Read after the expression is made, because making it is what fills the values.
        System const system = System().withValues(generator.values());
        // Captures copies, as it runs after this lambda has returned. It is set before the Point
        // is built, so that an exception from there is shown with the expression too.
        story = [e, system] { return text(e) + '\n' + text(system); };
        check({seed, e, type, system, Point(system, seed)});
    });
}

} // namespace

Type RandomExpressions::type()
{
    using enum ElementType;
    return type(mRandom.pick({Real, Real, Real, Real, Real, Logical, Int32, Index}));
}

Type RandomExpressions::type(ElementType base)
{
    if (mRandom.oneIn(2))
        return Type::scalar(base);
    return Type::array(
        mRandom.pick<ArraySize>({{1, 1}, {2, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 1, 2}}), base);
}

Expression RandomExpressions::make(Type const& type, int depth)
{
    // At the top, depth equals mOptions.depth, which rules out the early leaf; below it, one node
    // in eight ends early.
    if (depth <= 0 || (depth < mOptions.depth && mRandom.oneIn(8)))
        return leaf(type);
    // Reuse needs the same type. A pick of another type falls through to a new expression, and
    // leaves are not on the list because they return above.
    if (!mMade.empty() && mRandom.oneIn(2))
        if (auto const [madeType, made] = mRandom.pick(mMade); madeType == type)
            return made;

    Expression e;
    // Each test sees only what the earlier ones left: wrapped takes 1/5, conditional 1/8 of the
    // other 4/5, that is 1/10, and an array operation half of the remaining 7/10 for array types.
    if (mRandom.oneIn(5))
        e = wrapped(type, depth - 1);
    else if (mRandom.oneIn(8))
        e = conditional(type, depth - 1);
    else if (mRandom.oneIn(type.isArray() ? 2 : 5))
        e = type.isArray() ? arrayOperation(type, depth - 1) : element(type, depth - 1);
    else if (type.base() == ElementType::Real)
        e = realOperation(type, depth - 1);
    else
        e = type.base() == ElementType::Logical ? logicalOperation(type, depth - 1)
                                                : integerOperation(type, depth - 1);
    mMade.emplace_back(type, e);
    return e;
}

Expression RandomExpressions::leaf(Type const& type)
{
    // Happens even with variables switched off. A literal may be an Eye, Colon or UniformArray, so
    // it is evaluated to a plain constant before it is stored.
    if (mRandom.oneIn(10))
        return defined("c", ConstantValue(ExpressionEvaluator()(literal(type))));
    return mOptions.variables && !mRandom.oneIn(4) ? symbol(type) : literal(type);
}

Expression RandomExpressions::literal(Type const& type)
{
    ArraySize const& size = type.size();
    auto const number = [&](std::size_t) {
        if (type.base() == ElementType::Real)
            return mRandom.pick({0.0, 1.0, 1.0, -1.0, 2.0, 0.5, -1.25, 3.0});
        return static_cast<double>(mRandom.below(type.base() == ElementType::Logical ? 2 : 3));
    };
    Constant const constant = lang::core::arithmetic::conform(Array<double>(size, number), type);
    if (type.isScalar() || mRandom.oneIn(2))
        return constant;
    if (type.base() == ElementType::Real && size.size() == 2 && mRandom.oneIn(2))
        return Eye(size);
    // Lets only columns through: {3, 1} has as many rows as elements, {1, 2} and {2, 1, 2} have
    // not.
    if (type.base() == ElementType::Index && size.m() == size.numElements())
        return Colon(mRandom.below(2), 1, size.m());
    return UniformArray(size, constant);
}

Expression RandomExpressions::symbol(Type const& type)
{
    if (mRandom.oneIn(6))
        return named("p", type, Parameter(type));
    if (type.base() != ElementType::Real || mRandom.oneIn(12))
        return named("d", type, Discrete(Priority::High, make_constant(type)));
    if (mRandom.oneIn(8))
        return named("u", type, Input(type));
    if (type.isScalar() && mRandom.oneIn(8))
        return mRandom.oneIn(4) ? Expression(StartTime()) : Time();
    Expression const x = variable(type);
    // The option is tested first and skips the draw when it is off, so the same seed can give
    // other expressions under other options.
    return mOptions.dots && mRandom.oneIn(4) ? Dot(x.path()) : x;
}

Expression RandomExpressions::variable(Type const& type)
{
    return named(mRandom.pick({"x", "y", "z"}), type, Continuous(Priority::None, make_constant(type), 1e-6));
}

// The name is built from stem and type alone, so the same pair gives the same reference again and
// must bring an equal value. A real scalar keeps the bare stem, while a 1x1 array gets its size
// appended, which keeps the two apart.
Expression RandomExpressions::named(std::string const& stem, Type const& type, Value const& value)
{
    std::string name = stem;
    if (type.base() != ElementType::Real)
        name += '_' + std::string(lang::core::type::name(type.base()));
    if (type.isArray())
        name += '_' + to_string(type.size());
    mValues.insert(ValuePath(name), value);
    return ValuePath(name);
}

Expression RandomExpressions::defined(std::string const& stem, Value const& value)
{
    // The number of values grows with each definition, so the path is new: with 7 values present,
    // i becomes i7, and the next number is at least 8.
    ValuePath const path(stem + std::to_string(mValues.size()));
    mValues.insert(path, value);
    return path;
}

/// One operand has the type; the others may be scalars, which broadcast.
Expressions RandomExpressions::operands(Type const& type, std::size_t count, int depth)
{
    // Draws which operand must have the full type. If all were left to chance, all could be scalar
    // and the result would lose its array shape. The count must be at least 1.
    std::size_t const full = mRandom.below(count);
    Expressions list;
    while (list.size() < count)
        list.push_back(
            make(list.size() == full || mRandom.oneIn(2) ? type : Type::scalar(type.base()), depth));
    return list;
}

/// Moves a value off the round numbers at which jumps and kinks lie.
Expression RandomExpressions::offCentre(Expression const& e)
{
    return e + mRandom.between(0.1, 0.4);
}

Expression RandomExpressions::realOperation(Type const& type, int depth)
{
    if (mRandom.oneIn(2)) {
        op::Id const id = mRandom.pick({Plus, Plus, Minus, Minus, Times, Times, Negate, Divide});
        std::size_t const count = id == Negate                  ? 1
                                  : id == Minus || id == Divide ? 2
                                                                : mRandom.pick({1, 2, 2, 2, 3});
        Expressions const x = operands(type, count, depth);
        // The divisor is at least 0.5, so it cannot be zero.
        return id == Divide ? x[0] / positive(x[1]) : Op(id, x);
    }
    if (mRandom.oneIn(10))
        return Conversion(
            ElementType::Real,
            make(type.withBase(mRandom.pick({ElementType::Logical, ElementType::Int32, ElementType::Real})),
                 depth));
    if (mRandom.oneIn(20))
        return Op(Times, {make(type, depth), make(Type::scalar(ElementType::Int32), depth)});
    if (mRandom.oneIn(3)) {
        op::Id const id = mRandom.pick({Power, Mod, Rem, Max, Min, Atan2});
        Expressions const x = operands(type, 2, depth);
        // With a base of at least 0.5, a fractional or negative exponent still gives a real power.
        if (id == Power)
            return pow(positive(x[0]), small(x[1]));
        // Without the shift, Max of a value with itself would lie on its kink; with it the two are
        // at least 0.1 apart. Mod and Rem get a divisor that is not zero.
        return Op(id, {offCentre(x[0]), id == Mod || id == Rem ? positive(x[1]) : x[1]});
    }

    Expression const x = make(type, depth);
    switch (mRandom.below(6)) {
    case 0: return Op(mRandom.pick({Sqrt, Log, Log10}), {positive(x)});
    // Within 0.8 of zero, Asin and Acos stay inside their domain and Tan clear of its pole near
    // 1.57.
    case 1: return Op(mRandom.pick({Exp, Tan, Asin, Acos, Sinh, Cosh}), {small(x)});
    // Built with braces because both arguments draw: the operator first, then the shift.
    case 2: return Op{mRandom.pick({Floor, Ceil, Trunc, Round, Sign, Abs}), {offCentre(x)}};
    case 3: return mOptions.calls && mRandom.oneIn(2) ? ExternalCall("wave", {x}) : pow(x, 2);
    default: return Op(mRandom.pick({UnaryPlus, Erf, Sin, Cos, Atan, Tanh}), {x});
    }
}

Expression RandomExpressions::integerOperation(Type const& type, int depth)
{
    // The real lies between 0.6 and 2.9, so its conversion is never negative, whichever integer
    // type is wanted.
    if (mRandom.oneIn(5))
        return Conversion(type.base(), offCentre(positive(make(type.withBase(ElementType::Real), depth))));
    bool const isSigned = type.base() == ElementType::Int32;
    // An Index counts as unsigned, so Minus, Negate and Abs are left out for it: 0 - 1 would leave
    // its range.
    op::Id const id = isSigned ? mRandom.pick({Plus, Minus, Times, Negate, Abs, Max, Min})
                               : mRandom.pick({Plus, Times, Max, Min});
    return Op(id, operands(type, op::arity(id) == op::Arity::Unary ? 1 : 2, depth));
}

Expression RandomExpressions::logicalOperation(Type const& type, int depth)
{
    if (mRandom.oneIn(3)) {
        op::Id const id = mRandom.pick({Not, And, Or});
        return Op(id, operands(type, id == Not ? 1 : 1 + mRandom.below(3), depth));
    }
    // Equality is tested on integers, since rounding could turn an equality of reals either way.
    if (mRandom.oneIn(4))
        return Op{mRandom.pick({Equal, NotEqual}), operands(type.withBase(ElementType::Int32), 2, depth)};
    Expressions const x = operands(type.withBase(ElementType::Real), 2, depth);
    // The shift keeps x < x, where both operands are the same shared part, from sitting on its
    // jump.
    Expression const relation =
        Op{mRandom.pick({Less, LessEqual, Greater, GreaterEqual}), {x[0], offCentre(x[1])}};
    return mOptions.variables && mRandom.oneIn(4) ? defined("m", Mode(relation)) : relation;
}

Expression RandomExpressions::indexBelow(std::size_t extent, Type const& shape, int depth)
{
    auto const some = [&] {
        Array<double> const positions(
            shape.size(), [&](std::size_t) { return static_cast<double>(mRandom.below(extent)); });
        return lang::core::arithmetic::conform(
            positions, shape.withBase(mRandom.oneIn(4) ? ElementType::Int32 : ElementType::Index));
    };
    // Both branches are within range, so either outcome of the condition will do. Positions count
    // from 0: an extent of 3 gives 0, 1 or 2.
    return mRandom.oneIn(6) ? Conditional{make(logical, depth), some(), some()} : Expression(some());
}

Expression RandomExpressions::element(Type const& type, int depth)
{
    ArraySize const size = mRandom.pick<ArraySize>({{1, 1}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {2, 1, 2}});
    Expression const base = make(Type::array(size, type.base()), depth);
    Expressions indices;
    for (std::size_t const extent : size.extentsFor(1 + mRandom.below(2)))
        indices.push_back(indexBelow(extent, Type::scalar(), depth));
    return ScalarIndex(base, indices);
}

Expression RandomExpressions::arrayOperation(Type const& type, int depth)
{
    ArraySize const& size = type.size();
    ElementType const base = type.base();
    bool const isLogical = base == ElementType::Logical;
    auto const array = [&](ArraySize const& extents) { return make(Type::array(extents, base), depth); };

    if (size.numElements() == 1 && !mRandom.oneIn(3)) {
        using enum accum::Id;
        if (mRandom.oneIn(3))
            return ToArray(make(Type::scalar(base), depth));
        Expression const x = array(mRandom.pick<ArraySize>({{3, 1}, {2, 2}}));
        // Extrema yields a position within x, so it can index the same x that it searched.
        if (mRandom.oneIn(4))
            return BlockIndex(x, {Extrema(mRandom.pick({extrema::Id::Max, extrema::Id::Min}), x)});
        return Accum(isLogical ? mRandom.pick({All, Any}) : mRandom.pick({Sum, Sum, Product, Max, Min}), x);
    }
    if (size.size() == 2 && !isLogical && mRandom.oneIn(4)) {
        if (mRandom.oneIn(5))
            return Op(MatrixProduct, {make(Type::scalar(base), depth), array(size)});
        // The inner extent cancels out: {2, 3} with inner 2 is a {2, 2} times a {2, 3}.
        std::size_t const inner = 1 + mRandom.below(3);
        return Op(MatrixProduct, {array({size.m(), inner}), array({inner, size.n()})});
    }
    // Row and column positions select a block of m by n. They may repeat, so a {3, 1} result can
    // come from two rows.
    if (size.size() == 2 && mRandom.oneIn(5))
        return ArrayIndex{array({2, 3}),
                          {indexBelow(2, Type::array({size.m(), 1}), depth),
                           indexBelow(3, Type::array({size.n(), 1}), depth)}};

    std::size_t const dimension = mRandom.below(size.size());
    auto const withExtent = [&](ArraySize const& others, std::size_t extent) {
        std::vector<std::size_t> extents = others.extentsFor(size.size());
        extents[dimension] = extent;
        return ArraySize(extents);
    };
    switch (mRandom.below(6)) {
    case 0: return BlockIndex{array({3, 1}), {indexBelow(3, type, depth)}};
    case 1:
        return Reshape(array(mRandom.pick<ArraySize>({{size.numElements(), 1}, {1, size.numElements()}})),
                       size);
    case 2: return repeated(make(Type::scalar(base), depth), size);
    // For {2, 3} along dimension 1, a {2, 1} array is repeated {1, 3} times.
    case 3: return Repmat(array(withExtent(size, 1)), withExtent({}, size[dimension]));
    }
    Expressions parts;
    // Cuts the extent into random pieces of at least 1, so the loop ends and the pieces add up: 3
    // may become 2 and 1. A piece of one element may be a scalar.
    for (std::size_t left = size[dimension]; left > 0;) {
        ArraySize const part = withExtent(size, 1 + mRandom.below(left));
        parts.push_back(part.numElements() == 1 && mRandom.oneIn(2) ? make(Type::scalar(base), depth)
                                                                    : array(part));
        left -= part[dimension];
    }
    return Concatenate(parts, dimension);
}

Expression RandomExpressions::conditional(Type const& type, int depth)
{
    Expressions const branches = operands(type, 2, depth);
    if (type.isArray() && mRandom.oneIn(2))
        return ArrayConditional(make(type.withBase(ElementType::Logical), depth), branches[0], branches[1]);
    return Conditional(make(logical, depth), branches[0], branches[1]);
}

Expression RandomExpressions::wrapped(Type const& type, int depth)
{
    if (mOptions.calls && type.base() == ElementType::Real && mRandom.oneIn(6))
        return inlineCall(type, depth);
    Expression const e = make(type, depth);
    if (mOptions.intermediates && mRandom.oneIn(2))
        return defined("i", Intermediate(e));
    // The condition compares a value of at least 0.5 with 0, so it holds at any point.
    if (mOptions.assertions && mRandom.oneIn(6))
        return Assertion(e, {Assert(gt(positive(leaf(Type::scalar())), 0), AssertType::Error,
                                    {"test", "Holds"}, u"Holds.")});
    if (mOptions.calls && mRandom.oneIn(8))
        return Extract(Join({leaf(Type::scalar()), e}), 1);
    if (!mOptions.tags)
        return e;
    Origin const origin(static_cast<NoteNumber>(mRandom.below(4)), Origin::MAX_NOTE());
    return Tag(e,
               mRandom.pick<TagData>({origin, origin, OriginStack{origin}, NoEvent(), NoImplicitAsserts()}));
}

/// The ids are also the names of variables, which shows any capture.
Expression RandomExpressions::inlineCall(Type const& type, int depth)
{
    // An operand may itself be the scalar variable named y, so replacing x first and y afterwards
    // would change that operand too.
    Expression const x = ValuePath("x");
    Expression const y = ValuePath("y");
    Vector<Expression> partials;
    // These are the derivatives of the body below by x and by y, so a change of the body must
    // change them too.
    if (type.isScalar() && mRandom.oneIn(2))
        partials = {sin(y), x * cos(y) + 1};
    return FunctionCall(Function({x.path(), y.path()}, x * sin(y) + y, partials), operands(type, 2, depth));
}

void for_each_seed(std::size_t count, FunctionRef<void(std::uint64_t, std::function<std::string()>&)> check)
{
    // A failure from before the loop counts as well, in which case no seed is run.
    for (std::uint64_t seed = 0; seed < count && !testing::Test::HasFailure(); ++seed) {
        std::function<std::string()> story;
        EXPECT_NO_THROW(check(seed, story));
        // The story is empty when the check failed before setting it, and calling an empty
        // function would throw.
        if (testing::Test::HasFailure())
            ADD_FAILURE() << "with seed " << seed << ":\n" << (story ? story() : "");
    }
}

void for_random_expressions(std::size_t count, RandomOptions const& options,
                            FunctionRef<void(RandomCase const&)> check)
{
    run_cases(count, options, false, check);
}

void for_random_real_expressions(std::size_t count, RandomOptions const& options,
                                 FunctionRef<void(RandomCase const&)> check)
{
    run_cases(count, options, true, check);
}

} // namespace support
