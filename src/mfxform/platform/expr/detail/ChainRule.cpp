/*
 * Computes the partial derivatives of an expression by walking down from its root and combining
 * the gradients of the operands. gradient() asks derivative_rule() for the form of a node, and
 * apply() hands the node to the matching member, which calls gradient() again for the operands.
 * Arrays are flat lists in column-major order with one row per element. Where elements merely
 * move, an array of positions often goes through the same operation to tell which row each one
 * came from. An empty Gradient means that no selected variable matters, while a derivative that
 * cannot be found becomes NaN and not zero.
 */
#include "mfxform/platform/expr/detail/ChainRule.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <limits>

namespace mf::core::detail {
namespace {

namespace arithmetic = lang::core::arithmetic;

/// NaN, in a form that is continuous and that no simplification folds.
Expression unknown_derivative()
{
    return Conditional(Last(logical_constant(true)), std::numeric_limits<double>::quiet_NaN(), Time());
}

std::size_t element_count(Type const& type)
{
    if (!type.isTuple())
        return type.numElements();
    std::size_t count = 0;
    // Tuples may nest, so the leaves are counted: a 3-vector beside a 2x2 matrix makes 7.
    for (Type const& element : type.elements())
        count += element_count(element);
    return count;
}

/// An array that holds its own linear positions, counted from `first`.
Constant positions(ArraySize const& size, std::size_t first = 0)
{
    return Array<std::uint64_t>(size, [&](std::size_t i) { return first + i; });
}

// Row i of the result is row sources[i] of the gradient, so a row can be taken many times or not
// at all. The constant must hold std::uint64_t, as positions() makes them.
Gradient gathered(Gradient const& gradient, Constant const& sources)
{
    auto const& rows = sources.get<Array<std::uint64_t>>();
    return gradient.gathered(rows.numElements(), [&](std::size_t i) { return rows[i]; });
}

Gradient broadcast(Gradient gradient, std::size_t rows)
{
    if (!gradient || gradient.rows() == rows)
        return gradient;
    // Every new row copies row 0, so a gradient whose size differs from `rows` must have just one
    // row.
    return gradient.gathered(rows, [](std::size_t) { return 0; });
}

Coefficient chosen(Expression const& condition, Coefficient const& whereTrue, Coefficient const& whereFalse)
{
    // Equal coefficients need no Conditional, so plain numbers stay plain numbers.
    if (whereTrue == whereFalse)
        return whereTrue;
    return {1, Conditional(condition, whereTrue.expression(), whereFalse.expression())};
}

/// These two tags govern the operators under them, so their derivatives need them too.
Gradient under_tag(Tag const& tag, Gradient const& gradient)
{
    if (!tag.is(only(TagKind::NoEvent, TagKind::NoImplicitAsserts)))
        return gradient;
    // A coefficient without a symbol is a mere number and has no operators that a tag could
    // govern.
    return gradient.mapped([&](Partial& partial) {
        if (partial.value.symbol)
            partial.value.symbol = Tag(*partial.value.symbol, tag.data());
    });
}

} // namespace

/// The elements of an operand, each as a scalar. A single one stands for all.
class ChainRule::Elements {
public:
    Elements(Expression const& e, ChainRule const& chainRule) : mWhole(e)
    {
        // A literal leaves mType unset, which is why the members below ask mKnown first. Arrays
        // are worth an evaluation, as their elements then become numbers; a scalar that is no
        // literal stays symbolic.
        if (Constant const* literal = pop_tags(e).asConstant())
            mKnown = *literal;
        else if (mType = chainRule.types(e); mType.isArray())
            mKnown = chainRule.constantValue(e);
    }

    bool isUniform() const { return (mKnown ? mKnown->numElements() : mType.numElements()) == 1; }

    Expression scalar(std::size_t i) const
    {
        if (mKnown)
            return mKnown->element(position(i));
        return mType.isScalar() ? mWhole : scalar_index_of(mWhole, position(i));
    }

    Coefficient operator[](std::size_t i) const
    {
        // A known element becomes a mere number that later products can fold. Any other becomes a
        // symbol with the number 1, converted to Real because it will be multiplied with real
        // partials.
        if (mKnown)
            return {mKnown->real(position(i))};
        return {1, mType.base() == ElementType::Real ? scalar(i) : Conversion(ElementType::Real, scalar(i))};
    }

private:
    std::size_t position(std::size_t i) const { return isUniform() ? 0 : i; }

    Expression mWhole;
    Type mType;
    std::optional<Constant> mKnown;
};

Gradient ChainRule::gradient(Expression const& e)
{
    // Leaves out whole subtrees that name neither a value nor the time, before any rule or type is
    // looked up.
    if (!e.contains(valueUses | Kind::Time))
        return {};
    return mOfNodes.ifShared(e, [&] { return apply(derivative_rule(e, types), e); });
}

std::size_t ChainRule::elementCount(Expression const& e) const
{
    return element_count(types(e));
}

Gradient ChainRule::apply(DerivativeRule const& rule, Expression const& e)
{
    using enum DerivativeRule::Form;
    switch (rule.form) {
    case Variable: return ofVariable(e);
    case Flat: return {};
    case Weighted: return ofWeighted(e);
    case Choice: return ofChoice(e);
    case Linear: return ofLinear(e);
    case MatrixProduct: return ofMatrixProduct(e.operand(0), e.operand(1));
    // The replacement runs through gradient() from the start, so each rewrite has to come closer
    // to a form that is not Equivalent, or the recursion would not end.
    case Equivalent: return gradient(rule.equivalent);
    case Opaque: break;
    }
    return ofOpaque(e);
}

Gradient ChainRule::ofVariable(Expression const& e)
{
    Var const var = *as_var(e);
    // Selected variables are looked up before definitions, so one that also has a definition
    // counts as independent and its definition is not followed.
    if (auto const position = variables.position(var)) {
        auto const variable = static_cast<std::uint32_t>(*position);
        std::size_t const count = element_count(type_of(var, types));
        if (count == 1)
            return {1, {{0, variable, 0, {}}}};

        // Element i depends on element i alone. This identity is built once for each array
        // variable, found by its position in `variables`, and reused by later references.
        Gradient& identity = mOfArrayVariables[variable];
        if (!identity) {
            Partials diagonal;
            for (std::uint32_t i = 0; i < count; ++i)
                diagonal.push_back({i, variable, i, {}});
            identity = {count, std::move(diagonal)};
        }
        return identity;
    }
    if (ValuePath const* path = e.asPath(); path && intermediates.definition)
        if (std::optional<Expression> const definition = intermediates.definition(*path))
            return mOfIntermediates(*path, [&] { return ofIntermediate(*definition); });
    // A value that is neither selected nor defined counts as a constant.
    return {};
}

// Naming each partial of a wide definition would cost its width at every link of a chain. Its users
// share the nodes instead.
Gradient ChainRule::ofIntermediate(Expression const& definition)
{
    Gradient const result = gradient(definition);
    auto const deservesName = [](Partial const& p) {
        return p.value.symbol && !p.value.symbol->operands().empty();
    };
    // A symbol without operands is already as short as a name would be, so a gradient that has
    // only such symbols and numbers is returned as it is.
    if (!intermediates.define || !result.isNarrow() || std::ranges::none_of(result.partials(), deservesName))
        return result;
    return result.mapped([&](Partial& partial) {
        if (deservesName(partial))
            partial.value.symbol = intermediates.define(*partial.value.symbol);
    });
}

Gradient ChainRule::ofWeighted(Expression const& e)
{
    boost::container::small_vector<Gradient, 4> ofOperands;
    for (Expression const& operand : e.operands())
        ofOperands.push_back(gradient(operand));
    if (std::ranges::none_of(ofOperands, &Gradient::operator bool))
        return {};

    // An operator's size follows from those of its operands, which spares typing most nodes.
    std::size_t rows = e.is(Kind::Op) ? 1 : elementCount(e);
    // Takes the first operand size that is not 1: for a scalar times a 3-vector, rows goes from 1
    // to 3. A gradient knows its rows already, so types are needed just for operands without one.
    for (std::size_t i = 0; e.is(Kind::Op) && rows == 1 && i < ofOperands.size(); ++i)
        rows = ofOperands[i] ? ofOperands[i].rows() : elementCount(e.operand(i));
    if (rows == 0)
        return {};

    std::vector<Gradient::Term> terms;
    terms.reserve(ofOperands.size());
    for (std::size_t i = 0; i < ofOperands.size(); ++i) {
        if (!ofOperands[i])
            continue;
        // Slopes are asked for only where the operand has a gradient, so a call may lack the
        // partial derivative for an argument that does not vary.
        std::optional<Slope> const weight = slope(e, i, types);
        // One missing slope gives up the terms gathered so far, and the fallback then treats the
        // call as a whole.
        if (!weight)
            return apply(fallback_rule(e), e);
        // A summed slope has one factor for each element of the operand, so the operand must keep
        // its own rows until term() has multiplied and added them.
        terms.push_back(term(*weight, weight->isSummed ? ofOperands[i] : broadcast(ofOperands[i], rows)));
    }
    return Gradient::combination(std::move(terms));
}

/// What is the same for all rows goes into the term's weight; the rest is applied at once.
Gradient::Term ChainRule::term(Slope const& slope, Gradient gradient) const
{
    Gradient::Term term{std::move(gradient), {slope.isNegative ? -1.0 : 1.0}};
    if (slope.factor) {
        Elements const factor(*slope.factor, *this);
        if (factor.isUniform())
            term.weight = term.weight * factor[0];
        else
            term.gradient = term.gradient.mapped([&](Partial& p) { p.value = factor[p.row] * p.value; });
    }
    if (slope.divisor) {
        Elements const divisors(*slope.divisor, *this);
        auto const divide = [](Coefficient& value, Coefficient const& divisor) {
            // A zero stays a plain zero. Dividing it by a divisor of 0 would make NaN, and a
            // symbolic divisor would hang a needless quotient on it.
            if (value.isZero())
                return;
            value.number /= divisor.number;
            if (divisor.symbol)
                value.symbol = value.symbol.value_or(1) / *divisor.symbol;
        };
        // There are three cases: divisors that differ by row go into the partials, a single
        // symbolic one goes into the weight, and a single number is kept as the term's divisor.
        // With y for a divisor, a weight of 3 becomes 3 with the symbol 1 / y.
        if (!divisors.isUniform())
            term.gradient = term.gradient.mapped([&](Partial& p) { divide(p.value, divisors[p.row]); });
        else if (Coefficient const divisor = divisors[0]; divisor.symbol)
            divide(term.weight, divisor);
        else
            term.divisor = divisor.number;
    }
    // Adding up the rows must come last, since the factors and divisors above are picked by row.
    if (slope.isSummed)
        term.gradient = term.gradient.summed();
    return term;
}

// A choice between coefficients, not a product with 0 or 1: the branch that is not taken may be NaN.
Gradient ChainRule::ofChoice(Expression const& e)
{
    Gradient whereTrue = gradient(e.operand(1));
    Gradient whereFalse = gradient(e.operand(2));
    if (!whereTrue && !whereFalse)
        return {};
    std::size_t const rows = elementCount(e);
    whereTrue = broadcast(whereTrue, rows);
    whereFalse = broadcast(whereFalse, rows);

    Elements const condition(e.operand(0), *this);
    Partials result;
    // Merges two lists that must both be ordered by place(). With partials at places 1 and 3 in
    // one branch and at 3 in the other, the first step chooses between a value and 0, and the
    // second between two values.
    for (auto a = whereTrue.partials(), b = whereFalse.partials(); !a.empty() || !b.empty();) {
        Partial partial =
            b.empty() || (!a.empty() && a.front().place() < b.front().place()) ? a.front() : b.front();
        auto const take = [&](std::span<Partial const>& branch) {
            // A branch without an entry at this place contributes a zero and does not advance; the
            // other one moves on, so each step consumes at least one entry.
            if (branch.empty() || branch.front().place() != partial.place())
                return Coefficient{0};
            return std::exchange(branch, branch.subspan(1)).front().value;
        };
        partial.value = chosen(condition.scalar(partial.row), take(a), take(b));
        result.push_back(std::move(partial));
    }
    return {rows, std::move(result)};
}

Gradient ChainRule::ofLinear(Expression const& e)
{
    if (e.is(Kind::Join))
        return stacked(e.operands());
    if (e.is(Kind::Concatenate))
        return ofConcatenation(e.get<Concatenate>());

    Gradient const in = gradient(e.operand(0));
    if (!in)
        return {};
    switch (e.id()) {
    // Sums are the only reductions that arrive here, as reduction_rule() gives the others another
    // form.
    case Kind::Accum: return in.summed();
    case Kind::BlockIndex:
    case Kind::ArrayIndex:
    case Kind::ScalarIndex: return ofIndexing(e, in);
    case Kind::Repmat:
        return gathered(in,
                        arithmetic::repmat(positions(types(e.operand(0)).size()), e.get<Repmat>().size()));
    case Kind::Extract: {
        // The rows of the part begin after those of all earlier parts: behind a 3-vector and a 2x2
        // matrix, the third part starts at row 7.
        Type const tuple = types(e.operand(0));
        std::size_t first = 0;
        for (std::size_t i = 0; i < e.get<Extract>().position(); ++i)
            first += element_count(tuple.elements()[i]);
        return in.gathered(elementCount(e), [&](std::size_t i) { return first + i; });
    }
    case Kind::Tag: return under_tag(e.get<Tag>(), in);
    default: return in; // the same elements in the same order
    }
}

Gradient ChainRule::ofIndexing(Expression const& e, Gradient const& base) const
{
    Constants indices;
    // The source rows can be settled now only if every index has a constant value. A single one
    // that has none sends the whole node to the symbolic form.
    for (Expression const& index : e.operands().subspan(1)) {
        std::optional<Constant> value = constantValue(index);
        if (!value)
            return ofVariableIndexing(e, base);
        indices.push_back(std::move(*value));
    }
    std::vector<std::size_t> const extents = types(e.operand(0)).size().extentsFor(indices.size());
    return base.gathered(elementCount(e),
                         [&](std::size_t i) { return arithmetic::source_position(i, indices, extents); });
}

/// Any element may be read. The same indexing of an array of positions tells which one is.
Gradient ChainRule::ofVariableIndexing(Expression const& e, Gradient const& base) const
{
    Expressions overPositions(e.operands().begin(), e.operands().end());
    overPositions.front() = positions(types(e.operand(0)).size());
    Elements const sources(operands(e, overPositions), *this);

    Partials result;
    std::size_t const rows = elementCount(e);
    for (std::uint32_t row = 0; row < rows; ++row) {
        Expression const source = sources.scalar(row);
        // Each row gets an entry for every partial of the base, guarded by a test of the source
        // position. For a 3-vector x indexed by i, the partial of element 1 counts only where {0,
        // 1, 2} indexed by i equals 1. The cost is rows times partials, and entries that share a
        // place are meant to be added.
        for (Partial const& p : base.partials())
            result.push_back(
                {row, p.variable, p.column, chosen(eq(source, index_constant(p.row)), p.value, {0})});
    }
    return {rows, std::move(result)};
}

Gradient ChainRule::ofConcatenation(Concatenate const& e)
{
    Gradient const parts = stacked(e.operands());
    if (!parts)
        return {};
    // The parts are numbered through, in the order in which stacked() lays out their rows. Two 1x2
    // matrices placed one above the other hold 0, 1 and 2, 3, and the joined matrix reads 0, 2, 1,
    // 3 column by column.
    Constants sources;
    std::size_t first = 0;
    for (Expression const& part : e.operands()) {
        sources.push_back(positions(types(part).size(), first));
        first += sources.back().numElements();
    }
    return gathered(parts, arithmetic::concatenate(sources, e.dimension()));
}

Gradient ChainRule::ofMatrixProduct(Expression const& left, Expression const& right)
{
    Gradient const ofLeft = gradient(left);
    Gradient const ofRight = gradient(right);
    if (!ofLeft && !ofRight)
        return {};
    std::size_t const m = types(left).size().m();
    std::size_t const inner = types(left).size().n();
    std::size_t const n = types(right).size().n();

    // The zeros of a matrix make no entries, but for one that shows where a variable cancels.
    Partials result;
    auto const add = [&](std::size_t row, Partial const& p, Coefficient const& weight) {
        if (!weight.isZero())
            result.push_back({static_cast<std::uint32_t>(row), p.variable, p.column, weight * p.value});
    };
    // If all weights of a partial were zero, a zero entry in row 0 still records the variable. A
    // product without elements has no row to hold one.
    auto const keepIfCancelled = [&](Partial const& p, std::size_t sizeBefore) {
        if (result.size() == sizeBefore && m * n != 0)
            result.push_back({0, p.variable, p.column, {0}});
    };

    Elements const b(right, *this);
    // Element (r, k) of the left matrix reaches element (r, j) of the product for every j,
    // weighted by element (k, j) of the right. With m = 2 and inner = 3, left row 3 is (1, 1); for
    // j = 2 it adds to row 5 with weight b[7].
    for (Partial const& p : ofLeft.partials()) {
        std::size_t const before = result.size();
        for (std::size_t j = 0; j < n; ++j)
            add(p.row % m + m * j, p, b[p.row / m + inner * j]);
        keepIfCancelled(p, before);
    }
    Elements const a(left, *this);
    // The mirror case: element (k, j) on the right reaches (i, j) for every i, weighted by a(i,
    // k). With inner = 3, right row 4 is (1, 1).
    for (Partial const& p : ofRight.partials()) {
        std::size_t const before = result.size();
        for (std::size_t i = 0; i < m; ++i)
            add(i + m * (p.row / inner), p, a[i + m * (p.row % inner)]);
        keepIfCancelled(p, before);
    }
    return {m * n, std::move(result)};
}

/// Every element may depend on whatever the operands depend on, in an unknown way.
Gradient ChainRule::ofOpaque(Expression const& e)
{
    Expressions inputs(e.operands().begin(), e.operands().end());
    // The input of a TransferFunction is not among its operands, so it is added as a reference.
    if (e.is(Kind::TransferFunction))
        inputs.emplace_back(used_path(e));
    Coefficient const unknown{1, unknown_derivative()};
    // Summing first leaves one row that has an entry for what the inputs depend on. Its values are
    // then replaced by the unknown one and copied to every row of the result.
    return broadcast(stacked(inputs).summed().mapped([&](Partial& p) { p.value = unknown; }),
                     elementCount(e));
}

Gradient ChainRule::stacked(std::span<Expression const> parts)
{
    Partials result;
    std::size_t first = 0;
    for (Expression const& part : parts) {
        Gradient const ofPart = gradient(part);
        for (Partial const& p : ofPart.partials())
            result.push_back({static_cast<std::uint32_t>(first + p.row), p.variable, p.column, p.value});
        // The offset advances for parts without a gradient too, or the rows of later parts would
        // land in the wrong place.
        first += elementCount(part);
    }
    return {first, std::move(result)};
}

std::optional<Constant> ChainRule::constantValue(Expression const& e) const
{
    if (Constant const* literal = e.asConstant())
        return *literal;
    // A parametric value is refused as well: what is returned here gets built into the gradient as
    // a number or a fixed position. Even a constant may fail to evaluate, which also yields
    // nothing.
    if (intermediates.variabilities(e) != Variability::Constant)
        return std::nullopt;
    return intermediates.constants.tryEvaluate(e);
}

} // namespace mf::core::detail
