/*
 * Pushes a ScalarIndex with literal indices down through the expression below it, until it meets a
 * scalar, a literal, a hook or a node that has to keep its index. The Rewriter hands a ScalarIndex
 * to indexedElement, which folds the indices into one linear position, zero-based and with the
 * first dimension running fastest. resolve then maps that position onto the operands by node kind,
 * and element puts an index on the lowered node where there is no answer. Answers are remembered
 * per node and position in a State that copies share.
 */
#include "mfxform/platform/expr/LowerConstantScalarIndexing.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/lang/Arithmetic.hpp"

#include <algorithm>

namespace mf::core {
namespace {

namespace arithmetic = lang::core::arithmetic;

/// One element of one node.
using Place = std::pair<Expression, std::size_t>;

struct PlaceHash {
    std::size_t operator()(Place const& p) const { return qvf::hash_mix(NodeHash{}(p.first) + p.second); }
};

struct SamePlace {
    bool operator()(Place const& a, Place const& b) const
    {
        return a.first.isSameNode(b.first) && a.second == b.second;
    }
};

} // namespace

Expression make_scalar_index(ValuePath const& path, std::size_t position)
{
    return scalar_index_of(path, position);
}

Expression make_subsystem_scalar_index(SubsystemValuePath const& path, std::size_t position)
{
    return scalar_index_of(path, position);
}

struct LowerConstantScalarIndexing::Settings {
    ExpressionType types;
    ElementFcn element;
    SubsystemElementFcn subsystemElement;
};

/// The element functions take an expression that is not lowered yet and give one that is, so that
/// nothing is lowered twice, nor an element that nobody asks for. They give nothing where the index
/// has to stay.
class LowerConstantScalarIndexing::State {
public:
    explicit State(Settings initial) : settings(std::move(initial)) {}

    Settings settings;
    // The lambda holds `this`, so a State must stay at its address; a new one is built from
    // Settings instead of by copying.
    Rewriter lower{Kind::ScalarIndex, [this](Expression const& e, Rewriter& recurse) {
                       auto const resolved = indexedElement(e, 0);
                       if (!resolved)
                           return recurse.operands(e);
                       return *resolved == e ? e : *resolved;
                   }};

private:
    using Resolved = std::optional<Expression>;

    Type typeOf(Expression const& e) const { return settings.types(e); }

    Expression element(Expression const& e, std::size_t position)
    {
        auto const found = resolved(e, position);
        return found ? *found : scalar_index_of(lower(e), position);
    }

    Resolved resolved(Expression const& e, std::size_t position)
    {
        // Leaves are not remembered, so a hook is called each time an element of its reference is
        // asked for.
        if (e.operands().empty())
            return resolve(e, position);
        if (auto const found = mElements.find({e, position}); found != mElements.end())
            return found->second;
        // resolve comes back here for the operands and may grow the table, so no iterator is held
        // across it. An empty answer is remembered too.
        Resolved result = qvf::with_stack_room([&] { return resolve(e, position); });
        mElements.emplace(Place{e, position}, result);
        return result;
    }

    Resolved resolve(Expression const& e, std::size_t position)
    {
        // A scalar has one element, whatever the position. Because this comes before the switch, a
        // scalar reference never reaches a hook.
        if (typeOf(e).isScalar())
            return lower(e);

        switch (e.id()) {
        case Kind::Constant: return e.constant().element(position);
        case Kind::UniformArray: return e.get<UniformArray>().value();
        case Kind::Colon: return index_constant(e.get<Colon>().first() + position * e.get<Colon>().step());
        case Kind::Eye: {
            ArraySize const size = e.get<Eye>().size();
            // Compares row with column: in a 2 by 3 Eye, position 3 is row 1, column 1 and gives
            // 1, while position 4 is row 0, column 2 and gives 0.
            return position % size.m() == position / size.m() % size.n() ? 1.0 : 0.0;
        }
        case Kind::Reference: return settings.element(e.path(), position);
        case Kind::SubsystemReference: return settings.subsystemElement(e.subsystemPath(), position);
        case Kind::Op:
            return e.is(op::Id::MatrixProduct) ? productElement(e, position) : elementWise(e, position);
        case Kind::ArrayConditional: return selectedElement(e, position);
        case Kind::Conditional:
        case Kind::Tag:
        case Kind::Conversion:
        case Kind::Edge:
        case Kind::Last: return elementWise(e, position);
        case Kind::ToArray:
        case Kind::Reshape: return element(e.operand(0), position);
        case Kind::Repmat: return tileElement(e, position);
        case Kind::Concatenate: return partElement(e, position);
        case Kind::BlockIndex:
        case Kind::ArrayIndex: return indexedElement(e, position);
        default: return std::nullopt;
        }
    }

    Expression elementWise(Expression const& e, std::size_t position)
    {
        return map_operands(e, [&](Expression const& operand) {
            // An operand with one element serves all positions: element 4 of an array plus a
            // scalar takes element 4 of the array and element 0 of the scalar.
            return element(operand, typeOf(operand).numElements() == 1 ? 0 : position);
        });
    }

    Expression selectedElement(Expression const& e, std::size_t position)
    {
        Expression const choice = elementWise(e, position);
        return Conditional(choice.operand(0), choice.operand(1), choice.operand(2));
    }

    Expression productElement(Expression const& e, std::size_t position)
    {
        Type const left = typeOf(e.operand(0));
        if (left.isScalar())
            return Op(op::Id::Times, elementWise(e, position).operands());

        std::size_t const rows = left.size().m();
        std::size_t const inner = left.size().n();
        Expressions products;
        // Row position % rows meets column position / rows. For 2 by 3 times 3 by 2, position 3 is
        // row 1, column 1: left elements 1, 3, 5 meet right elements 3, 4, 5.
        for (std::size_t k = 0; k < inner; ++k) {
            Expression const factor = element(e.operand(0), position % rows + k * rows);
            products.push_back(factor * element(e.operand(1), k + position / rows * inner));
        }
        return products.empty() ? zero_of(Type::scalar(typeOf(e).base())) : sum_of(products);
    }

    Expression tileElement(Expression const& e, std::size_t position)
    {
        ArraySize const whole = typeOf(e).size();
        ArraySize const tile = typeOf(e.operand(0)).size();
        std::size_t inTile = 0;
        // Splits the position into one subscript per dimension and wraps each at the tile. With a
        // 2 by 2 tile repeated to 4 by 4, position 6 is row 2, column 1, which is row 0, column 1
        // of the tile, its position 2.
        for (std::size_t dimension = 0, stride = 1; dimension < whole.size(); stride *= tile[dimension++]) {
            inTile += position % whole[dimension] % tile[dimension] * stride;
            position /= whole[dimension];
        }
        return element(e.operand(0), inTile);
    }

    Expression partElement(Expression const& e, std::size_t position)
    {
        Type const whole = typeOf(e);
        std::size_t const dimension = e.get<Concatenate>().dimension();
        std::size_t stride = 1;
        for (std::size_t before = 0; before < dimension; ++before)
            stride *= whole.size()[before];
        std::size_t const along = position / stride % whole.size()[dimension];
        std::size_t const beyond = position / stride / whole.size()[dimension];

        auto const starts = mPartStarts(e, [&] { return partStarts(e, dimension); });
        // Finds the last start that is not beyond `along`. An empty part shares its start with the
        // next one and is passed over: sizes 2, 0, 3 start at 0, 2, 2, and 2 finds the third part.
        auto const start = std::upper_bound(starts.begin(), starts.end(), along) - 1;
        Expression const& part = e.operand(start - starts.begin());
        Type const type = typeOf(part);
        // With a 1 by 2 part above a 2 by 2 part, position 5 has along 2 and beyond 1, so the
        // second part is asked for 0 + (2 - 1 + 1 * 2) * 1 = 3.
        std::size_t const inPart =
            position % stride + (along - *start + beyond * type.size()[dimension]) * stride;
        return conformed(element(part, inPart), Type::scalar(type.base()), Type::scalar(whole.base()));
    }

    Vector<std::size_t> partStarts(Expression const& concatenation, std::size_t dimension) const
    {
        Vector<std::size_t> starts;
        std::size_t next = 0;
        for (Expression const& part : concatenation.operands())
            starts.push_back(std::exchange(next, next + typeOf(part).size()[dimension]));
        return starts;
    }

    /// An element of any of the three index nodes.
    Resolved indexedElement(Expression const& e, std::size_t position)
    {
        auto const indices = e.operands().subspan(1);
        std::vector<std::size_t> const extents = typeOf(e.operand(0)).size().extentsFor(indices.size());
        std::size_t inBase = 0;
        // If the indices select rows 1, 3 and columns 0, 2 of a 4 by 5 base, element 3 takes the
        // second of each: 3 + 2 * 4 = 11.
        for (std::size_t dimension = 0, stride = 1; dimension < indices.size();
             stride *= extents[dimension++]) {
            std::size_t const count = typeOf(indices[dimension]).numElements();
            auto const index = literalIndex(indices[dimension], position % count, extents[dimension]);
            if (!index)
                return std::nullopt;
            inBase += *index * stride;
            position /= count;
        }
        // A ScalarIndex whose base gives no answer stays, through the empty result. An array
        // indexing can be dropped even then, since element puts the position straight onto its
        // base.
        return e.is(Kind::ScalarIndex) ? resolved(e.operand(0), inBase) : element(e.operand(0), inBase);
    }

    std::optional<std::size_t> literalIndex(Expression const& indices, std::size_t position,
                                            std::size_t extent)
    {
        // The index goes through element as well, so a Colon, or a reference whose hook gives a
        // constant, counts as literal.
        Expression const index = element(indices, position);
        Constant const* constant = tagged_constant(index);
        std::size_t const checked =
            constant ? arithmetic::checked_position(constant->real(), extent) : arithmetic::nowhere;
        return checked == arithmetic::nowhere ? std::nullopt : std::optional(checked);
    }

    tsl::robin_map<Place, Resolved, PlaceHash, SamePlace> mElements;
    NodeMemo<Vector<std::size_t>> mPartStarts;
};

LowerConstantScalarIndexing::LowerConstantScalarIndexing(ExpressionType types, ElementFcn element)
    : mState(std::make_shared<State>(
          Settings{std::move(types), std::move(element), make_subsystem_scalar_index}))
{
}

// Starts a new State with an empty memo and leaves copies of this object on the old one. The
// setting has to be assigned before the new State is used, as remembered elements depend on it.
LowerConstantScalarIndexing::Settings& LowerConstantScalarIndexing::changeSettings()
{
    mState = std::make_shared<State>(mState->settings);
    return mState->settings;
}

ExpressionType const& LowerConstantScalarIndexing::expressionType() const
{
    return mState->settings.types;
}

void LowerConstantScalarIndexing::expressionType(ExpressionType types)
{
    changeSettings().types = std::move(types);
}

void LowerConstantScalarIndexing::elementFcn(ElementFcn hook)
{
    changeSettings().element = std::move(hook);
}

void LowerConstantScalarIndexing::subsystemElementFcn(SubsystemElementFcn hook)
{
    changeSettings().subsystemElement = std::move(hook);
}

Expression LowerConstantScalarIndexing::operator()(Expression const& e) const
{
    // The call is const but fills the memo, which copies share, so concurrent calls need a lock
    // around them.
    return mState->lower(e);
}

} // namespace mf::core
