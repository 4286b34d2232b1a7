/*
 * Derives the type of an expression, meaning its element type and its shape or tuple elements,
 * from the bottom up. ExpressionType answers references through its hooks and constants directly;
 * for other nodes it makes a NodeTyper, which calls back into ExpressionType for each operand and
 * then applies the rule for the node's kind. Operands that do not fit together end in a
 * TypeMismatch that names the node and the operand types. Hooks and memos share one State among
 * copies, and changing a hook starts a new State with empty memos.
 */
#include "mfxform/platform/expr/ExpressionType.hpp"

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/expr/Output.hpp"

#include <boost/container/small_vector.hpp>

#include <algorithm>

namespace mf::core {
namespace {

/// The element type that can hold both.
ElementType unified(ElementType a, ElementType b)
{
    if (a == b)
        return a;
    // Real wins over everything, and any other unequal pair meets in Int32: Logical with Index
    // gives Int32, for example. Arithmetic passes its operands through `numeric` first, so there
    // Logical with Int32 gives Real instead.
    return a == ElementType::Real || b == ElementType::Real ? ElementType::Real : ElementType::Int32;
}

/// What a value of this type counts as in arithmetic.
ElementType numeric(ElementType base)
{
    return base == ElementType::Logical ? ElementType::Real : base;
}

// Arithmetic operators that are not listed give Real in `operation`, even when all their operands
// are integers.
bool keeps_integers(op::Id id)
{
    using enum op::Id;
    switch (id) {
    case UnaryPlus:
    case Negate:
    case Plus:
    case Minus:
    case Times:
    case Abs:
    case Max:
    case Min:
    case MatrixProduct: return true;
    default: return false;
    }
}

/// The type of one node, from the types of its operands.
class NodeTyper {
public:
    // Types every operand at once, so an error in either branch of a conditional surfaces here.
    // Only references to the node and to the typing are kept, and both must outlive this object.
    NodeTyper(Expression const& node, ExpressionType const& types) : mNode(node), mTypes(types)
    {
        for (Expression const& operand : node.operands())
            mOperands.push_back(types(operand));
    }

    Type type() const
    {
        Expression const& e = mNode;
        // The kinds listed pass tuples on or take them apart. Refusing tuples for all others at
        // this point lets the rules below ask for sizes and element types freely.
        if (!e.is(only(Kind::Tag, Kind::Join, Kind::Extract, Kind::Conditional, Kind::Assertion, Kind::Last,
                       Kind::FunctionCall)))
            require(std::ranges::none_of(mOperands, &Type::isTuple), "it cannot take a tuple");

        switch (e.id()) {
        case Kind::Constant: return value_type(e.constant());
        case Kind::Colon: return Type::array({e.get<Colon>().count(), 1}, ElementType::Index);
        case Kind::Eye: return Type::array(e.get<Eye>().size());
        case Kind::UniformArray:
            return Type::array(e.get<UniformArray>().size(), e.get<UniformArray>().value().base());
        case Kind::Op: return operation(e.get<Op>().op());
        case Kind::Accum: return reduction(e.get<Accum>().reduction());
        case Kind::Extrema: return Type::array({1, 1}, ElementType::Index);
        case Kind::Conditional: return conditional();
        // The condition helps to decide the shape but not the element type. A 3x1 condition over
        // an Int32 scalar and a Real scalar gives a 3x1 Real.
        case Kind::ArrayConditional: return broadcast(all()).withBase(unifiedBase(all().subspan(1)));
        case Kind::BlockIndex: return Type::array(indices().front().size(), first().base());
        case Kind::ArrayIndex: return slice();
        case Kind::ScalarIndex: return element();
        case Kind::Extract: return tupleElement(e.get<Extract>().position());
        case Kind::Concatenate: return concatenation(e.get<Concatenate>().dimension());
        case Kind::Join: return Type::tuple(operandTypes());
        case Kind::FunctionCall: return body(e.get<FunctionCall>().function());
        case Kind::Reshape: return reshaped(e.get<Reshape>().size());
        case Kind::Repmat: return tiled(e.get<Repmat>().size());
        case Kind::Conversion: return first().withBase(e.get<Conversion>().target());
        case Kind::ToArray: return Type::array(first().size(), first().base());
        case Kind::ExternalCall:
            // The operand types take part in finding the function, so the same name may lead to
            // different return types.
            return resolve_function(mTypes.provider(), e.get<ExternalCall>().name(), operandTypes())
                .returnType();
        case Kind::Assertion:
        case Kind::Tag:
        case Kind::Delay:
        case Kind::Last:
        case Kind::Update: return first();
        case Kind::Der:
        case Kind::Integ: return first().withBase(ElementType::Real);
        case Kind::Edge: return first().withBase(ElementType::Logical);
        case Kind::InitialEvent:
        case Kind::Sample: return Type::scalar(ElementType::Logical);
        case Kind::StartTime:
        case Kind::Time: return Type::scalar();
        case Kind::TransferFunction:
        case Kind::Reference:
        case Kind::SubsystemReference:
        case Kind::Dot: return symbol(used_path(e));
        }
        throw std::logic_error("invalid visit");
    }

private:
    using TypeList = std::span<Type const>;

    TypeList all() const { return {mOperands.data(), mOperands.size()}; }
    Types operandTypes() const { return {mOperands.begin(), mOperands.end()}; }
    Type const& first() const { return mOperands.front(); }

    // Asked for at nearly every node, so the test stays inline and the message is made elsewhere.
    void require(bool holds, char const* complaint) const
    {
        if (!holds) [[unlikely]]
            refuse(complaint);
    }

    [[noreturn, gnu::noinline]] void refuse(char const* complaint) const
    {
        std::string operands;
        for (Type const& type : mOperands)
            operands += (operands.empty() ? "" : "; ") + to_string(type);
        throw TypeMismatch(qvf::platform_message(
            "TypeMismatch", {to_string(mNode, messageDepth), std::string(complaint), operands}));
    }

    static ElementType unifiedBase(TypeList types)
    {
        // The list must not be empty.
        ElementType base = types.front().base();
        for (Type const& type : types)
            base = unified(base, type.base());
        return base;
    }

    /// The operand whose shape the result has.
    Type const& broadcast(TypeList types) const
    {
        // A scalar yields to any array, and an array of one element yields to one of any other
        // count, even zero. A scalar, a 1x1 and a 3x1 thus give 3x1, while 3x1 with 1x3 is
        // refused. Since the chosen operand brings its own element type along, callers set the
        // base afterwards.
        Type const* widest = &types.front();
        for (Type const& type : types.subspan(1)) {
            if (type.isScalar())
                continue;
            if (widest->isScalar() || (widest->numElements() == 1 && type.numElements() != 1))
                widest = &type;
            else
                require(type.numElements() == 1 || type.size() == widest->size(), "the sizes do not agree");
        }
        return *widest;
    }

    Type symbol(GeneralValuePath const& path) const
    {
        // A local path goes through the memo and hooks for symbols, whereas a subsystem path asks
        // its hook directly.
        return path.isLocal() ? mTypes(path.local()) : mTypes.subsystemSymbolTypeFcn()(path.subsystem());
    }

    Type operation(op::Id id) const
    {
        ElementType base = ElementType::Real;
        if (op::is_comparison(id) || op::is_connective(id)) {
            base = ElementType::Logical;
        } else if (keeps_integers(id)) {
            // Logical operands count as Real here, so Logical plus Logical is Real. Int32 plus
            // Int32 stays Int32, Index plus Int32 becomes Int32, and a negated Index remains
            // Index.
            base = numeric(first().base());
            for (Type const& type : mOperands)
                base = unified(base, numeric(type.base()));
        }

        // With a scalar on the left, the product follows the ordinary broadcasting rule.
        if (id != op::Id::MatrixProduct || first().isScalar())
            return broadcast(all()).withBase(base);
        ArraySize const& left = first().size();
        ArraySize const& right = mOperands[1].size();
        // Each comparison tests the rank along with the inner dimension. For 2x3 times 3x4, the
        // left must equal {2, 3} and the right {3, 4}, which gives 2x4. For 2x3 times 2x4, the
        // left is compared with {2, 2} and refused.
        require(left == ArraySize{left.m(), right.m()} && right == ArraySize{left.n(), right.n()},
                "the inner dimensions do not agree");
        return Type::array({left.m(), right.n()}, base);
    }

    Type reduction(accum::Id id) const
    {
        if (id == accum::Id::All || id == accum::Id::Any)
            return Type::array({1, 1}, ElementType::Logical);
        // An extreme is one of the elements and keeps their type, Logical included; the remaining
        // reductions compute a number, so over Logical they give Real.
        bool const isExtreme = id == accum::Id::Max || id == accum::Id::Min;
        return Type::array({1, 1}, isExtreme ? first().base() : numeric(first().base()));
    }

    Type conditional() const
    {
        require(!first().isTuple() && first().numElements() == 1, "the condition must have one element");
        TypeList const branches = all().subspan(1);
        if (std::ranges::none_of(branches, &Type::isTuple))
            return broadcast(branches).withBase(unifiedBase(branches));
        // Tuples are neither broadcast nor unified, so the branch types must be equal. A tuple
        // against a value that is no tuple fails here too.
        require(branches[0] == branches[1], "the branches do not agree");
        return branches[0];
    }

    TypeList indices() const
    {
        TypeList const types = all().subspan(1);
        // Operand 0 is the indexed value, and the indices follow it. A Logical index is refused
        // instead of being read as a mask.
        require(std::ranges::count(types, ElementType::Logical, &Type::base) == 0,
                "an index must be a number");
        return types;
    }

    Type slice() const
    {
        // Only the number of elements in each index counts, not its shape: a 2x1 and a 1x3 index
        // select a 2x3 result.
        std::vector<std::size_t> extents;
        for (Type const& index : indices())
            extents.push_back(index.numElements());
        return Type::array(ArraySize(std::move(extents)), first().base());
    }

    Type element() const
    {
        for (Type const& index : indices())
            require(index.numElements() == 1, "each index must have one element");
        return Type::scalar(first().base());
    }

    Type tupleElement(std::size_t position) const
    {
        // The tuple test has to come first, as only a tuple has elements to count. Positions start
        // at zero.
        require(first().isTuple() && position < first().elements().size(), "there is no such tuple element");
        return first().elements()[position];
    }

    Type concatenation(std::size_t dimension) const
    {
        auto const withExtent = [&](ArraySize const& size, std::size_t extent) {
            // Lengthens the extents where needed, so that `dimension`, which counts from zero, can
            // be written even beyond the rank of the size.
            std::vector<std::size_t> extents = size.extentsFor(std::max(size.size(), dimension + 1));
            extents[dimension] = extent;
            return ArraySize(std::move(extents));
        };
        // Setting the joined extent to 1 leaves only what the parts must share. Along dimension 1,
        // 2x3 and 2x1 both reduce to 2x1, and the lengths 3 + 1 give 2x4. A 3x3 next to a 2x1
        // reduces to 3x1 against 2x1 and is refused.
        ArraySize const crossSection = withExtent(first().size(), 1);
        std::size_t length = 0;
        for (Type const& part : mOperands) {
            require(withExtent(part.size(), 1) == crossSection, "the parts do not fit together");
            length += part.size()[dimension];
        }
        return Type::array(withExtent(crossSection, length), unifiedBase(all()));
    }

    Type body(Function const& function) const
    {
        // Each call gets a typing of its own, because the same parameter can have another type in
        // the next call and a common memo would mix them up.
        ExpressionType inside;
        inside.provider(mTypes.provider());
        inside.symbolTypeFcn([&](ValuePath const& id) {
            auto const& ids = function.ids();
            auto const* const found = std::find(ids.begin(), ids.end(), id);
            if (found == ids.end())
                throw UndefinedValue(id);
            // Arguments match parameters by position, so the call needs an operand for every id.
            return mOperands[found - ids.begin()];
        });
        return inside(function.value());
    }

    Type reshaped(ArraySize const& size) const
    {
        // For example, a 2x6 may become a 3x4, since both hold 12 elements.
        require(first().numElements() == size.numElements(), "the element count must stay");
        return Type::array(size, first().base());
    }

    Type tiled(ArraySize const& copies) const
    {
        ArraySize const& tile = first().size();
        // Runs to the higher of the two ranks, so that no dimension is lost from either side. A
        // 2x3 tile copied 2x2 times gives 4x6.
        std::vector<std::size_t> extents(std::max(tile.size(), copies.size()));
        for (std::size_t dimension = 0; dimension < extents.size(); ++dimension)
            extents[dimension] = tile[dimension] * copies[dimension];
        return Type::array(ArraySize::keepingRank(extents), first().base());
    }

    Expression const& mNode;
    ExpressionType const& mTypes;
    boost::container::small_vector<Type, 3> mOperands;
};

// A named type rather than a lambda, so that `knowsSubsystemTypes` can recognise it inside a
// std::function.
struct AlwaysRealScalar {
    Type operator()(SubsystemValuePath const&) const { return Type::scalar(); }
};

} // namespace

// The part of the State that outlives a change of hooks; the memos do not.
struct ExpressionType::Hooks {
    RecursiveSymbolTypeFcn symbol = [](ValuePath const& path, ExpressionType const&) -> Type {
        throw UndefinedValue(path);
    };
    // May be empty, and is tested before use. It is asked ahead of the memo, and its answers are
    // not stored.
    EvidentTypeFcn evident;
    SubsystemSymbolTypeFcn subsystemSymbol = defaultSubsystemSymbolTypeFcn();
    Provider provider;
};

struct ExpressionType::State {
    Hooks hooks;
    NodeMemo<Type> nodes;
    DefinitionMemo<Type> symbols;
};

ExpressionType::ExpressionType() : mState(std::make_shared<State>()) {}

Type ExpressionType::operator()(Expression const& e) const
{
    // References go by their path, so separate nodes that name the same symbol share one memo
    // entry.
    if (ValuePath const* path = e.asPath())
        return (*this)(*path);
    // Literals are a large share of all nodes, and need no list of operand types.
    if (Constant const* literal = e.asConstant())
        return value_type(*literal);
    return mState->nodes.ifLarge(e, [&] { return NodeTyper(e, *this).type(); });
}

Type ExpressionType::operator()(ValuePath const& path) const
{
    if (mState->hooks.evident)
        if (std::optional<Type> type = mState->hooks.evident(path))
            return std::move(*type);
    // The hook receives this same typing, so whatever it types on the way to a definition lands in
    // the shared memos.
    return mState->symbols(path, [&] { return mState->hooks.symbol(path, *this); });
}

ExpressionType::Hooks& ExpressionType::changeHooks()
{
    // Types already found may rest on the old hook, so the memos start empty. Copies made earlier
    // keep the old State and go on answering as before.
    mState = std::make_shared<State>(State{mState->hooks});
    return mState->hooks;
}

ExpressionType::SymbolTypeFcn ExpressionType::symbolTypeFcn() const
{
    // The returned function holds a copy that shares the present State. A hook set on this object
    // later does not reach it.
    return *this;
}

void ExpressionType::symbolTypeFcn(SymbolTypeFcn hook)
{
    recursiveSymbolTypeFcn(
        [hook = std::move(hook)](ValuePath const& path, ExpressionType const&) { return hook(path); });
}

void ExpressionType::recursiveSymbolTypeFcn(RecursiveSymbolTypeFcn hook, EvidentTypeFcn evident)
{
    Hooks& hooks = changeHooks();
    hooks.symbol = std::move(hook);
    // Replaced together with the main hook, or else an earlier `evident` would go on answering
    // ahead of the new one.
    hooks.evident = std::move(evident);
}

ExpressionType::SubsystemSymbolTypeFcn const& ExpressionType::subsystemSymbolTypeFcn() const
{
    return mState->hooks.subsystemSymbol;
}

void ExpressionType::subsystemSymbolTypeFcn(SubsystemSymbolTypeFcn hook)
{
    // An empty hook restores the default, because typing calls this one without a test.
    changeHooks().subsystemSymbol = hook ? std::move(hook) : defaultSubsystemSymbolTypeFcn();
}

bool ExpressionType::knowsSubsystemTypes() const
{
    // Goes by the type of the installed function, so any hook other than the default counts as
    // knowing, even one that also answers with a real scalar.
    return !subsystemSymbolTypeFcn().target<AlwaysRealScalar>();
}

Provider const& ExpressionType::provider() const
{
    return mState->hooks.provider;
}

void ExpressionType::provider(Provider provider)
{
    changeHooks().provider = std::move(provider);
}

ExpressionType::SymbolTypeFcn ExpressionType::defaultSymbolTypeFcn()
{
    // A fresh typing has no symbols, so this function throws UndefinedValue for whatever path it
    // is asked about.
    return ExpressionType();
}

ExpressionType::SubsystemSymbolTypeFcn ExpressionType::defaultSubsystemSymbolTypeFcn()
{
    return AlwaysRealScalar();
}

} // namespace mf::core
