/*
 * Decides whether index reduction can take on a system, and reports the first reason against it.
 * Shapes are tested first: scalar variables, at least one equation, scalar equations. Then two
 * walks go through each equation, one for its form and one for a continuous variable in it. Both
 * follow references into simplified definitions and keep their verdicts from one equation to the
 * next.
 */
#include "mfxform/index_reduction/IndexReductionXform.hpp"

#include "mfxform/index_reduction/PathAndOrder.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/index_reduction/detail/Verdicts.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

using namespace index_reduction;

namespace {

/// Accepts the expressions whose structure can be read element by element.
class SupportedForm {
public:
    explicit SupportedForm(ScalarView const& view) : mView(view) {}

    bool operator()(Expression const& e)
    {
        // The verdict on a shared node depends on whether an index is being applied around it,
        // hence a memo for each case. The memo is picked before accepts() can change the flag.
        bool const isAccepted = mNodes[mIsIndexed].ifShared(e, [&] { return accepts(e); });
        // The allowance for products ends with the first indexing that is complete.
        mIsIndexed &= !e.contains(Kind::ScalarIndex);
        return isAccepted;
    }

private:
    bool accepts(Expression const& e)
    {
        if (e.is(only(Kind::BlockIndex, Kind::ArrayIndex)))
            return false;
        if (e.is(Kind::Dot))
            return mView.value(PathAndOrder::of(e).path).is<Continuous, Input>();
        if (e.is(Kind::ScalarIndex)) {
            // Set before the base is visited, so that in (A*B)[2] the product is judged by the
            // looser rule for indexed products.
            mIsIndexed = true;
            return (*this)(e.get<ScalarIndex>().base());
        }
        // Only an intermediate is judged by its definition. Any other value is accepted as it
        // stands, modes included.
        if (e.is(Kind::Reference)) {
            return !mView.value(e.path()).is<Intermediate>() ||
                   mDefinitions(e.path(), [&] { return (*this)(mView.simplifiedDefinition(e.path())); });
        }
        if (e.is(op::Id::MatrixProduct) && !acceptsFactors(sizeOf(e.operand(0)), sizeOf(e.operand(1))))
            return false;
        return std::ranges::all_of(e.operands(), std::ref(*this));
    }

    ArraySize sizeOf(Expression const& e) const { return mView.types()(e).size(); }

    bool acceptsFactors(ArraySize const& left, ArraySize const& right) const
    {
        // Without an index, both factors need the same number of elements: 1x3 times 3x1 passes
        // with 3 and 3, 2x3 times 3x1 fails with 6 and 3.
        auto const [fewer, more] = std::minmax({left.numElements(), right.numElements()});
        if (!mIsIndexed)
            return fewer == more;
        // The test for zero has to come before the remainder, which is undefined for a zero
        // divisor. An indexed 1x2 times 2x3 passes, as 6 is a multiple of 2.
        return (left.m() != 1 && right.n() != 1) || fewer == 0 || more % fewer == 0;
    }

    ScalarView const& mView;
    bool mIsIndexed = false;
    NodeMemo<bool> mNodes[2]; // by mIsIndexed
    DefinitionMemo<bool> mDefinitions;
};

/// Whether an expression holds a continuous variable, or the Dot of anything but an input.
Verdicts continuous_involvement(ScalarView const& view)
{
    return Verdicts([&view](Expression const& e, Verdicts& involves) {
        if (e.is(Kind::Dot))
            return !view.value(PathAndOrder::of(e).path).is<Input>();
        if (e.is(Kind::ScalarIndex))
            return involves(e.get<ScalarIndex>().base());
        // The product is expanded only if the factors have equally many elements; otherwise the
        // answer is no, whatever the operands hold.
        if (e.is(op::Id::MatrixProduct))
            return view.types()(e.operand(0)).numElements() == view.types()(e.operand(1)).numElements() &&
                   involves(view.expandProduct(e));
        if (!e.is(Kind::Reference))
            return involves.anyOperand(e);

        // Modes are followed into their definitions here, which SupportedForm does not do.
        Value const& value = view.value(e.path());
        if (value.is<Intermediate, Mode>())
            return involves.definition(e.path(), [&] { return view.simplifiedDefinition(e.path()); });
        return value.is<Continuous>();
    });
}

/// The ID of the report on the first reason to refuse the system.
std::optional<std::string_view> find_refusal(System const& system, ScalarView const& view)
{
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>() && !type_of(value, view.types()).isScalar())
            return "IndexReductionFailVectorVariables";
    if (system.equations().empty())
        return "IndexReductionFailNoEquations";
    for (Equation const& equation : system.equations()) {
        read_ahead(system, equation);
        if (!view.types()(equation.expression()).isScalar())
            return "IndexReductionFailVectorEquations";
    }

    // Both are made outside the loop, so that a definition used by many equations need not be
    // judged anew for each.
    SupportedForm isSupported(view);
    Verdicts involvesContinuous = continuous_involvement(view);
    for (Equation const& equation : system.equations()) {
        read_ahead(system, equation);
        // The second walk is only asked about equations that the first has accepted.
        if (!isSupported(equation.expression()) || !involvesContinuous(equation.expression()))
            return "IndexReductionFailSyntax";
    }
    return std::nullopt;
}

} // namespace

bool IndexReductionXform::check(System const& system) const
{
    return check(system, ScalarView(system.values(), mProvider));
}

bool IndexReductionXform::check(System const& system, ScalarView const& view) const
{
    std::optional<std::string_view> const refusal = find_refusal(system, view);
    if (refusal)
        report(*refusal);
    return !refusal;
}

} // namespace mf::core
