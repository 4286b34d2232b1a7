/*
 * Splits an expression recursively into a constant, an affine and a remaining part. Each node is
 * first offered to the two tests as a whole, and only if both refuse it is it taken apart
 * according to its kind. Nodes that are linear in one operand are rebuilt around each part of that
 * operand, while sums and nodes with operands side by side gather the parts of several. What
 * cannot be split goes whole into the remainder, after its Dots have been shown to the term test.
 * If references are followed, the pieces of a definition are given names of their own.
 */
#include "mfxform/platform/expr/ExtractAffineTerm.hpp"

#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

#include <boost/container/small_vector.hpp>

#include <algorithm>

namespace mf::core {
namespace {

using Parts = ExtractAffineTerm::Output;
using PartsList = boost::container::small_vector<Parts, 3>;
using Part = std::optional<Expression> Parts::*;

constexpr Part allParts[] = {&Parts::constantPart, &Parts::affinePart, &Parts::remainder};

bool is_mixed(Parts const& parts)
{
    return std::ranges::count_if(allParts, [&](Part part) { return (parts.*part).has_value(); }) > 1;
}

// Counts the sorts of part, not the operands: two operands with only a constant part are not
// mixed, a constant one next to an affine one is.
bool is_mixed(PartsList const& operands)
{
    Parts all;
    for (Parts const& parts : operands)
        for (Part const part : allParts)
            if (parts.*part)
                (all.*part).emplace();
    return is_mixed(all);
}

// Goes by position and not by equality, since in x*x both operands are equal. It relies on
// `map_operands` visiting the operands once each and in order.
Expression with_operand(Expression const& e, std::size_t position, Expression const& replacement)
{
    std::size_t next = 0;
    return map_operands(e, [&](Expression const& own) { return next++ == position ? replacement : own; });
}

} // namespace

/// Each part is the expression itself with the summands of the other parts left out. So the work
/// for a node does not depend on what lies below it, and every part has the type of the whole, which
/// is why only the caller's own nodes are ever tested or typed.
class ExtractAffineTerm::Splitter {
public:
    Splitter(ExpressionType types, Test isCoefficient, Test isTerm, std::optional<Definitions> definitions)
        : mTypes(std::move(types)),
          mIsCoefficient(std::move(isCoefficient)),
          mIsTerm(std::move(isTerm)),
          mDefinitions(std::move(definitions))
    {
    }

    Parts splitRoot(Expression const& e)
    {
        if (mDefinitions)
            return split(e);
        // The temporary starts with empty memos and takes them with it when the call ends. It
        // refers to the tests instead of copying them, so whatever state they keep stays in this
        // object from call to call.
        return Splitter(mTypes, std::ref(mIsCoefficient), std::ref(mIsTerm), std::nullopt).split(e);
    }

private:
    Parts split(Expression const& e)
    {
        // The order matters: an expression that both tests would accept becomes a constant part,
        // and the term test is not asked about it.
        if (mIsCoefficient(e))
            return {.constantPart = e};
        if (mIsTerm(e))
            return {.affinePart = e};
        if (ValuePath const* path = e.asPath())
            return reference(e, *path);
        return mNodes.ifShared(e, [&] { return splitNode(e); });
    }

    Parts splitNode(Expression const& e)
    {
        switch (e.id()) {
        case Kind::Op: return operation(e);
        case Kind::Tag:
        case Kind::Reshape:
        case Kind::Repmat:
        case Kind::ToArray:
        case Kind::BlockIndex:
        case Kind::ArrayIndex:
        case Kind::ScalarIndex: return linearIn(e, 0);
        case Kind::Accum: return e.get<Accum>().reduction() == accum::Id::Sum ? linearIn(e, 0) : nonlinear(e);
        case Kind::Conversion:
            // Other conversions do not distribute over a sum. In integers 0.5 + 0.5 converts to 1,
            // but the two halves converted singly give 0 or 2.
            return e.get<Conversion>().target() == ElementType::Real ? linearIn(e, 0) : nonlinear(e);
        case Kind::Concatenate: return sideBySide(e, 0);
        case Kind::Conditional:
        // The condition has to be a coefficient, as it is kept in each part and must choose the
        // same branch in all of them.
        case Kind::ArrayConditional: return mIsCoefficient(e.operand(0)) ? sideBySide(e, 1) : nonlinear(e);
        case Kind::Assertion: return assertion(e);
        // The term test has already refused this Dot in `split`, so it need not be shown again.
        case Kind::Dot: return {.remainder = e};
        default: return nonlinear(e);
        }
    }

    Parts operation(Expression const& e)
    {
        switch (e.get<Op>().op()) {
        case op::Id::Plus:
        case op::Id::Minus: return sum(e);
        case op::Id::UnaryPlus:
        case op::Id::Negate:
        case op::Id::Divide: return linearIn(e, 0);
        case op::Id::Times:
        case op::Id::MatrixProduct: {
            auto const factors = e.operands();
            // The first factor that is no coefficient is the one to split, and `linearIn` checks
            // those after it. So 2*dot(x)*3 is split at position 1, while x*y fails at y and goes
            // to the remainder. If all factors are coefficients but their product was refused,
            // there is nothing to split.
            auto const varying = std::ranges::find_if_not(factors, std::ref(mIsCoefficient));
            return varying == factors.end() ? nonlinear(e) : linearIn(e, varying - factors.begin());
        }
        default: return nonlinear(e);
        }
    }

    Parts nonlinear(Expression const& e)
    {
        mShowDots(e);
        return {.remainder = e};
    }

    /// A node that is linear in one operand, provided that those after it are coefficients.
    Parts linearIn(Expression const& e, std::size_t position)
    {
        // Only the later operands are checked here. The caller answers for those before
        // `position`.
        if (!std::ranges::all_of(e.operands().subspan(position + 1), std::ref(mIsCoefficient)))
            return nonlinear(e);
        Parts parts = split(e.operand(position));
        // A single part needs no addition, so it passes whatever its type.
        if (is_mixed(parts) && !isAdditive(e))
            return nonlinear(e);
        // With (dot(x) + 3)/2 the operand gives dot(x) and 3, and putting each back under the
        // division gives dot(x)/2 and 3/2.
        for (Part const part : allParts)
            if (parts.*part)
                parts.*part = with_operand(e, position, *(parts.*part));
        return parts;
    }

    /// Logicals and tuples have no sums, and a negative part of an index would wrap around.
    bool isAdditive(Expression const& e) const
    {
        Type const type = mTypes(e);
        return !type.isTuple() && (type.base() == ElementType::Real || type.base() == ElementType::Int32);
    }

    PartsList splitEach(std::span<Expression const> operands)
    {
        PartsList list;
        for (Expression const& operand : operands)
            list.push_back(split(operand));
        return list;
    }

    Parts sum(Expression const& e)
    {
        PartsList const summands = splitEach(e.operands());
        if (is_mixed(summands) && !isAdditive(e))
            return nonlinear(e);
        Parts parts;
        for (Part const part : allParts)
            parts.*part = partOfSum(e, summands, part);
        return parts;
    }

    std::optional<Expression> partOfSum(Expression const& e, PartsList const& summands, Part part) const
    {
        auto const hasPart = [&](Parts const& summand) { return (summand.*part).has_value(); };
        // When every summand has the part, the operation itself can be kept and only its operands
        // change. `next` moves along with the operands, so their order must be that of `summands`.
        if (std::ranges::all_of(summands, hasPart)) {
            auto next = summands.begin();
            return map_operands(e, [&](Expression const&) { return *((*next++).*part); });
        }

        boost::container::small_vector<TypedOperand, 2> present;
        // The type is taken from the original operand, because its part has the same type and may
        // be an expression made here.
        for (std::size_t i = 0; i < summands.size(); ++i)
            if (hasPart(summands[i]))
                present.push_back({*(summands[i].*part), mTypes(e.operand(i))});
        if (present.empty())
            return std::nullopt;
        // Not all summands have the part, so if the second operand of a Minus has it, it is the
        // only one present and must change sign. For dot(x) - (u + 3) this gives the affine part
        // dot(x), the constant part -3 and the remainder -u.
        bool const isSubtracted = e.is(op::Id::Minus) && hasPart(summands[1]);
        return reduced_operation(isSubtracted ? op::Id::Negate : op::Id::Plus,
                                 {present.data(), present.size()}, mTypes(e));
    }

    /// A node that passes on its operands from `first` on. Zeros stand in for those that lack a part.
    Parts sideBySide(Expression const& e, std::size_t first)
    {
        // For [dot(x), 3] the affine part is [dot(x), 0] and the constant part [0, 3].
        PartsList const pieces = splitEach(e.operands().subspan(first));
        if (is_mixed(pieces) && !isAdditive(e))
            return nonlinear(e);

        Parts parts;
        for (Part const part : allParts) {
            // Such zeros must not make a constant part when a part is split again.
            bool const ignoresZeros = part == &Parts::constantPart && is_mixed(pieces);
            auto const contributes = [&](Parts const& piece) {
                // Splitting [dot(x), 0] again thus gives back its affine part alone. Without mixed
                // pieces the zeros do count, or an array of zeros would be left with no part at
                // all.
                return piece.*part && !(ignoresZeros && is_uniformly(*(piece.*part), 0));
            };
            if (std::ranges::none_of(pieces, contributes))
                continue;
            // Starts from all the operands, so that those before `first`, such as a condition, are
            // kept in each part.
            Expressions replaced(e.operands().begin(), e.operands().end());
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                auto const& piece = pieces[i].*part;
                replaced[first + i] = piece ? *piece : zero_of(mTypes(e.operand(first + i)));
            }
            parts.*part = operands(e, replaced);
        }
        return parts;
    }

    Parts assertion(Expression const& e)
    {
        Parts parts = split(e.operand(0));
        // A reference into `parts`, so the assignment at the end changes the result. For an
        // assertion on dot(x) + 3 the constant part is a bare 3 and the asserts stay with dot(x).
        auto& last = parts.remainder ? parts.remainder : parts.affinePart;
        if (!last) // only its asserts keep it from being a coefficient
            return nonlinear(e);
        // The predicates are not split, so their Dots have to be shown here.
        for (Expression const& predicate : e.operands().subspan(1))
            mShowDots(predicate);
        last = with_operand(e, 0, *last);
        return parts;
    }

    Parts reference(Expression const& e, ValuePath const& path)
    {
        std::optional<Expression> const definition = definitionOf(path);
        if (!definition)
            return {.remainder = e};
        return mDefined(path, [&] {
            Parts parts = split(*definition);
            // If the whole definition is one affine part or one remainder, the reference can stand
            // for it. A constant part is not replaced this way, as the coefficient test has
            // refused the reference itself.
            bool const namesOnePart = !is_mixed(parts) && !parts.constantPart;
            for (Part const part : allParts) {
                // A definition dot(y)/2 + 3 has its affine part parked under a new path, while the
                // 3, which has no operands, is used as it is.
                auto& piece = parts.*part;
                if (piece && namesOnePart)
                    piece = e;
                else if (piece && !piece->operands().empty())
                    piece = mDefinitions->park(*piece, path);
            }
            return parts;
        });
    }

    // Returns a copy, so that nothing depends on the found pointer staying valid while the
    // definition is split and `park` is called.
    std::optional<Expression> definitionOf(ValuePath const& path) const
    {
        Expression const* found = followsReferences() ? mDefinitions->find(path) : nullptr;
        return found ? std::optional(*found) : std::nullopt;
    }

    // `find` may be empty even if definitions were given. Whoever sets `find` must also set
    // `park`, which is called without a check.
    bool followsReferences() const { return mDefinitions && mDefinitions->find; }

    ExpressionType mTypes;
    Test mIsCoefficient;
    Test mIsTerm;
    // Has to be declared before `mShowDots`, whose initialiser already reads it through
    // `followsReferences`.
    std::optional<Definitions> mDefinitions;
    NodeMemo<Parts> mNodes;
    DefinitionMemo<Parts> mDefined;

    /// Shows the term test the Dots in what is not split any further.
    Walker mShowDots{followsReferences() ? only(Kind::Dot, Kind::Reference) : only(Kind::Dot),
                     [this](Expression const& e, Walker& recurse) {
                         // The answer is dropped, since the Dot stays in the remainder either way.
                         // The walker's callback holds `this`, so a Splitter must not be copied or
                         // moved once it is built.
                         if (e.is(Kind::Dot))
                             mIsTerm(e);
                         else if (auto const definition = definitionOf(e.path()))
                             recurse.definition(e.path(), *definition);
                     }};
};

ExtractAffineTerm::ExtractAffineTerm(ExpressionType types, Test isCoefficient, Test isTerm)
    : mSplitter(std::make_shared<Splitter>(std::move(types), std::move(isCoefficient), std::move(isTerm),
                                           std::nullopt))
{
}

ExtractAffineTerm::ExtractAffineTerm(ExpressionType types, Test isCoefficient, Test isTerm,
                                     Definitions definitions)
    : mSplitter(std::make_shared<Splitter>(std::move(types), std::move(isCoefficient), std::move(isTerm),
                                           std::move(definitions)))
{
}

ExtractAffineTerm::Output ExtractAffineTerm::operator()(Expression const& e) const
{
    return mSplitter->splitRoot(e);
}

} // namespace mf::core
