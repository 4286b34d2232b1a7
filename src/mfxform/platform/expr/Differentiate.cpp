/*
 * Turns the partials that the chain rule finds for an expression into one derivative for each
 * variable, sparse or dense. The sparse form comes first: it sorts the partials and groups them by
 * variable, and the call operator then expands each group to a full array. Selected variables,
 * types, intermediates and memo live in one shared ChainRule, which the setters replace and do not
 * alter, so other copies of the differentiator keep what they had.
 */
#include "mfxform/platform/expr/Differentiate.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/detail/ChainRule.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using detail::ChainRule;
using Entry = SparseDerivative::Entry;

/// The extents of the result, then those of the variable, both at the higher of their ranks.
ArraySize joined(ArraySize const& result, ArraySize const& variable)
{
    // A 3x1 result by a 1x2x4 variable has rank 3 and gives 3x1x1x1x2x4.
    std::size_t const rank = std::max(result.size(), variable.size());
    std::vector<std::size_t> extents = result.extentsFor(rank);
    for (std::size_t const extent : variable.extentsFor(rank))
        extents.push_back(extent);
    return ArraySize::keepingRank(extents);
}

bool is_full_diagonal(SparseDerivative const& d)
{
    // Each place is listed once, so as many entries as rows, all on the diagonal, must cover it.
    return d.rows == d.columns && d.entries.size() == d.rows &&
           std::ranges::all_of(d.entries, [](Entry const& entry) { return entry.row == entry.column; });
}

/// All rows * columns elements, in some shape.
Expression with_zeros(SparseDerivative const& d)
{
    std::size_t const count = d.rows * d.columns;
    // A full list is already in column-major order, so its values need no rearranging.
    if (d.entries.size() == count)
        return d.values();
    // Repmat puts value i all along row i, and the mask from Eye keeps it only in column i.
    if (is_full_diagonal(d))
        return ArrayConditional(ne(Eye({d.rows, d.rows}), 0), Repmat(d.values(), {1, d.rows}), 0);

    // Each element starts out pointing at the 0 appended after the values, whose zero-based index
    // is the number of entries. In a 2x3 matrix, an entry at row 1, column 2 redirects element 1 +
    // 2 * 2 = 5 to itself.
    std::vector<std::uint64_t> sources(count, d.entries.size());
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        sources[d.entries[i].row + d.rows * d.entries[i].column] = i;
    return BlockIndex(Concatenate({d.values(), 0}, Concatenate::vertically),
                      {Constant(Array({count, 1}, sources))});
}

Expression dense(SparseDerivative const& d, Type const& result, Type const& variable)
{
    // The front exists because sparse() starts a derivative only when it has an entry to put in
    // it.
    if (result.isScalar() && variable.isScalar())
        return d.entries.front().value;
    return Reshape(with_zeros(d),
                   variable.isScalar() ? result.size() : joined(result.size(), variable.size()));
}

} // namespace

bool SparseDerivative::isLiteral() const
{
    return std::ranges::all_of(entries, [](Entry const& entry) { return entry.value.is(Kind::Constant); });
}

Expression SparseDerivative::values() const
{
    // An empty list counts as literal too, and gives a constant of 0 rows.
    if (isLiteral())
        return Constant(Array<double>({entries.size(), 1},
                                      [&](std::size_t i) { return entries[i].value.constant().real(); }));
    if (entries.size() == 1)
        return ToArray(entries.front().value);
    Expressions parts;
    for (Entry const& entry : entries)
        parts.push_back(entry.value);
    return Concatenate(parts, Concatenate::vertically);
}

void SparseDerivative::forEachNumber(EntryFcn entryFcn, FunctionRef<void(Entry const&, double)> take) const
{
    if (isLiteral()) {
        for (Entry const& entry : entries)
            take(entry, entry.value.constant().real());
        return;
    }
    Constant const numbers = entryFcn(values());
    // Checked before the loop, which pairs numbers with entries by position alone.
    lang::core::require_element_count(numbers.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        take(entries[i], numbers.real(i));
}

math::core::SparseMatrix SparseDerivative::evaluate(EntryFcn entryFcn) const
{
    std::vector<math::core::SparseMatrix::Element> elements;
    forEachNumber(entryFcn, [&](Entry const& entry, double number) {
        // NaN differs from 0 and so is kept, while -0.0 is dropped.
        if (number != 0)
            elements.push_back({entry.row, entry.column, number});
    });
    return {rows, columns, elements};
}

Differentiate::Differentiate()
    : mChainRule(std::make_shared<ChainRule>(VarSet(), ExpressionType(), Intermediates()))
{
}

Differentiate::Derivatives Differentiate::operator()(Expression const& e) const
{
    ExpressionType const& types = expressionType();
    Derivatives derivatives;
    for (SparseDerivative const& d : sparse(e))
        derivatives.insert(d.var, dense(d, types(e), type_of(d.var, types)));
    return derivatives;
}

std::vector<SparseDerivative> Differentiate::sparse(Expression const& e) const
{
    detail::Gradient const gradient = mChainRule->gradient(e);
    if (!gradient)
        return {};
    std::vector<detail::Partial const*> partials;
    partials.reserve(gradient.partials().size());
    for (detail::Partial const& partial : gradient.partials())
        partials.push_back(&partial);
    // Brings the partials of a variable together, so that the loop below need only look at the
    // last derivative, and puts its entries in column order, on which with_zeros relies.
    std::ranges::sort(partials, {}, [](auto const* p) { return std::tuple(p->variable, p->column, p->row); });

    std::vector<SparseDerivative> derivatives;
    for (detail::Partial const* partial : partials) {
        if (derivatives.empty() || derivatives.back().position != partial->variable) {
            Var const& var = vars().nth(partial->variable);
            derivatives.push_back(
                {var, partial->variable, gradient.rows(), type_of(var, expressionType()).numElements(), {}});
        }
        derivatives.back().entries.push_back({partial->row, partial->column, partial->value.expression()});
    }
    return derivatives;
}

void Differentiate::simplifyDerivatives(Derivatives& derivatives) const
{
    // Replacing by position leaves the variables and their order alone.
    for (std::size_t i = 0; i < derivatives.size(); ++i)
        derivatives.replaceAt(i, mChainRule->simplify(derivatives.nth(i).second));
}

VarSet const& Differentiate::vars() const
{
    return mChainRule->variables;
}

void Differentiate::vars(VarSet selected)
{
    // The arguments refer into the old rule, which lives until the new one is complete and
    // assigned.
    mChainRule =
        std::make_shared<ChainRule>(std::move(selected), expressionType(), mChainRule->intermediates);
}

ExpressionType const& Differentiate::expressionType() const
{
    return mChainRule->types;
}

void Differentiate::expressionType(ExpressionType types)
{
    mChainRule = std::make_shared<ChainRule>(vars(), std::move(types), mChainRule->intermediates);
}

void Differentiate::intermediates(Intermediates intermediates)
{
    mChainRule = std::make_shared<ChainRule>(vars(), expressionType(), std::move(intermediates));
}

} // namespace mf::core
