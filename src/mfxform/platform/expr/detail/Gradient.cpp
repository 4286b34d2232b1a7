/*
 * Keeps the derivatives of an expression as partials sorted by place, and forms weighted sums of
 * them. A Gradient is a handle to a shared Body, which holds either merged partials or the pending
 * terms of a linear combination. Pending terms are worked out at once or by the first call that
 * asks for partials: the terms are walked, weights are multiplied on the way down, and what was
 * collected is sorted and merged. The result replaces the terms in the Body, so every copy of the
 * handle gets it.
 */
#include "mfxform/platform/expr/detail/Gradient.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"

#include <algorithm>

namespace mf::core::detail {
namespace {

constexpr std::size_t narrowWidth = 16;

void sort_by_place(Partials& partials)
{
    if (partials.size() > narrowWidth) {
        // The check spares input that is already in order, such as that from `gathered`, the
        // buffer of the sort. Either way of sorting keeps partials of one place in their given
        // order, which decides what `sum` sees as neighbours.
        if (!std::ranges::is_sorted(partials, {}, &Partial::place))
            std::ranges::stable_sort(partials, {}, &Partial::place);
        return;
    }
    // By insertion, which unlike stable_sort allocates nothing.
    for (auto next = partials.begin(); next != partials.end(); ++next)
        std::rotate(std::ranges::upper_bound(partials.begin(), next, next->place(), {}, &Partial::place),
                    next, next + 1);
}

/// Numbers are added up, and so are neighbours with one symbol: p*x - p*x has the derivative 0.
Coefficient sum(std::span<Partial const> partials)
{
    double number = 0;
    std::vector<Coefficient> symbolic;
    for (Partial const& partial : partials) {
        Coefficient const& value = partial.value;
        // For p, q, -q, -p the pair of q cancels and is popped, which makes p the neighbour of -p,
        // so that cancels too. In p, q, p the two p stay apart.
        if (!value.symbol)
            number += value.number;
        else if (symbolic.empty() || symbolic.back().symbol != value.symbol)
            symbolic.push_back(value);
        else if ((symbolic.back().number += value.number) == 0)
            symbolic.pop_back();
    }
    // If all symbols cancelled, the number goes in even when it is 0, so there is at least one
    // summand.
    if (number != 0 || symbolic.empty())
        symbolic.push_back({number});
    if (symbolic.size() == 1)
        return symbolic.front();

    Expressions summands;
    for (Coefficient const& summand : symbolic)
        summands.push_back(summand.expression());
    return {1, sum_of(summands)};
}

Partials merged(Partials partials)
{
    sort_by_place(partials);
    auto kept = partials.begin();
    for (auto first = partials.begin(); first != partials.end(); ++kept) {
        auto const last = std::find_if(first + 1, partials.end(),
                                       [&](Partial const& p) { return p.place() != first->place(); });
        if (last - first > 1)
            first->value = sum({first, last});
        // `kept` is the place to write to and never overtakes `first`; while the two are equal,
        // nothing may be moved onto itself.
        if (kept != first)
            *kept = std::move(*first);
        first = last;
    }
    partials.erase(kept, partials.end());
    return partials;
}

} // namespace

Expression Coefficient::expression() const
{
    if (!symbol)
        return number;
    return number == 1 ? *symbol : number == -1 ? -*symbol : number * *symbol;
}

Coefficient operator*(Coefficient const& a, Coefficient const& b)
{
    // Without this, 0 times an infinite number would be NaN, and 0 times a symbol would carry the
    // symbol along.
    if (a.isZero() || b.isZero())
        return {0};
    if (a.symbol && b.symbol)
        return {a.number * b.number, *a.symbol * *b.symbol};
    return {a.number * b.number, a.symbol ? a.symbol : b.symbol};
}

/// Holds either partials or pending terms.
struct Gradient::Body {
    std::size_t rows = 0;
    Partials partials;
    std::vector<Term> pending;
    std::size_t cost = 0;   // the steps that `collect` takes
    std::size_t widest = 0; // the most partials in one finished part

    ~Body() { dropPending(); }

    void finish(Partials unmerged)
    {
        partials = merged(std::move(unmerged));
        cost = widest = partials.size();
        dropPending();
    }

    void dropPending()
    {
        // Releasing the last handle to a term's body runs this again for the terms of that body,
        // so a long chain recurses once per level.
        if (!pending.empty())
            qvf::with_stack_room([&] { pending = std::vector<Term>(); });
    }
};

Gradient::Gradient(std::size_t rows, Partials partials)
{
    if (partials.empty())
        return;
    mBody = std::make_shared<Body>();
    mBody->rows = rows;
    mBody->finish(std::move(partials));
}

Gradient Gradient::combination(std::vector<Term> terms)
{
    Gradient result;
    if (terms.empty())
        return result;
    result.mBody = std::make_shared<Body>();
    Body& body = *result.mBody;
    for (Term const& term : terms) {
        body.cost += 1 + term.gradient.mBody->cost;
        body.widest = std::max(body.widest, term.gradient.mBody->widest);
    }
    // Read before the terms are moved away.
    body.rows = terms.front().gradient.rows();
    body.pending = std::move(terms);
    // Say a part with 100 partials gets one more single-partial term at each step. The first sum
    // costs 101 + 2 = 103, and each further one adds 3, so the 34th reaches 202 > 200 and is
    // worked out.
    if (body.widest <= narrowWidth || body.cost > 2 * body.widest)
        result.partials();
    return result;
}

std::size_t Gradient::rows() const
{
    return mBody->rows;
}

bool Gradient::isNarrow() const
{
    return mBody && mBody->pending.empty() && mBody->partials.size() <= narrowWidth;
}

std::span<Partial const> Gradient::partials() const
{
    if (!mBody)
        return {};
    if (!mBody->pending.empty()) {
        Partials unmerged;
        // The cost counts a step per term and per partial, so without the top terms it still
        // bounds the number of partials collected.
        unmerged.reserve(mBody->cost - mBody->pending.size());
        for (Term const& term : mBody->pending)
            collect(term, {}, unmerged);
        mBody->finish(std::move(unmerged));
    }
    return mBody->partials;
}

void Gradient::collect(Term const& term, Coefficient const& outer, Partials& out)
{
    Body const& body = *term.gradient.mBody;
    Coefficient const weight = outer * term.weight;
    auto const weighted = [&](Coefficient const& value) {
        Coefficient product = weight * value;
        // A zero product is not divided, since 0/0 would turn it into NaN.
        if (!product.isZero())
            product.number /= term.divisor;
        return product;
    };
    for (Partial const& partial : body.partials)
        out.push_back({partial.row, partial.variable, partial.column, weighted(partial.value)});
    // A body has partials or pending terms, so only one of the two loops does anything. The inner
    // terms get this term's weight, already divided, as their outer one.
    for (Term const& inner : body.pending)
        qvf::with_stack_room([&] { collect(inner, weighted({}), out); });
}

std::span<Partial const> Gradient::row(std::size_t row) const
{
    auto const rowOf = [](Partial const& partial) { return std::size_t{partial.row}; };
    std::span<Partial const> const all = partials();
    return {std::ranges::lower_bound(all, row, {}, rowOf), std::ranges::upper_bound(all, row, {}, rowOf)};
}

Gradient Gradient::gathered(std::size_t count, FunctionRef<std::size_t(std::size_t)> source) const
{
    Partials result;
    // Rows come out ascending and each keeps its inner order, so the constructor need not sort. A
    // source index beyond the last row finds nothing and leaves row i empty.
    for (std::uint32_t i = 0; mBody && i < count; ++i)
        for (Partial const& partial : row(source(i)))
            result.push_back({i, partial.variable, partial.column, partial.value});
    return {count, std::move(result)};
}

Gradient Gradient::summed() const
{
    Partials result;
    for (Partial const& partial : partials())
        result.push_back({0, partial.variable, partial.column, partial.value});
    return {1, std::move(result)};
}

Gradient Gradient::mapped(FunctionRef<void(Partial&)> change) const
{
    if (!mBody)
        return {};
    auto const own = partials();
    Partials result(own.begin(), own.end());
    // `change` may alter places as well as values, because the constructor sorts and merges again.
    std::ranges::for_each(result, change);
    return {rows(), std::move(result)};
}

} // namespace mf::core::detail
