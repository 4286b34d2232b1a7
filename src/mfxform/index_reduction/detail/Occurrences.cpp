/*
 * Finds out what an expression depends on by recursive scans, each with a rule that treats some
 * kinds of node specially and hands the rest back to the scan. OccurrenceCollector is the finest:
 * it writes intermediates out so that an index selects a single element. UnconditionalOccurrence
 * takes an indexed element for its whole array and keeps what all branches share, while
 * contains_derivative is content with a Dot in either branch. The first two hold on to the view by
 * reference, so it must outlive them.
 */
#include "mfxform/index_reduction/detail/Occurrences.hpp"

#include "mfxform/platform/expr/Tags.hpp"

namespace mf::core::index_reduction {
namespace {

/// The scan of what an expression holds in every branch, given what a leaf of this kind contributes.
VariableScan in_every_branch(Kind kind, VariableScan::Rule leaf)
{
    // The kind is tested first, so the leaf rule decides about its own nodes. For an element only
    // the base is visited: x[i] contributes x and never i.
    return VariableScan(kind, [kind, leaf = std::move(leaf)](Expression const& e, VariableScan& scan) {
        if (e.is(kind))
            leaf(e, scan);
        else if (e.is(Kind::Conditional))
            scan.commonToBranches(e.get<Conditional>().thenValue(), e.get<Conditional>().elseValue());
        else if (e.is(Kind::ScalarIndex))
            scan.visit(e.get<ScalarIndex>().base());
        else
            scan.operands(e);
    });
}

// A null definition stops the search at the value.
Expression const* through_intermediates_and_modes(Value const& value)
{
    return value.is<Intermediate, Mode>() ? value.definition() : nullptr;
}

} // namespace

// The rules of the scan and of the expander capture this, so a copied collector would still work
// on the state of the original.
OccurrenceCollector::OccurrenceCollector(ScalarView const& view, bool fullDependencies)
    : mView(view),
      mFullDependencies(fullDependencies),
      mScan(variableUses, [this](Expression const& e, VariableScan&) { contribute(e); }),
      mExpander(only(Kind::Reference, Kind::ScalarIndex, Kind::Op),
                [this](Expression const& e, Rewriter&) { return expand(e); })
{
}

void OccurrenceCollector::contribute(Expression const& e)
{
    if (e.is(Kind::Reference)) {
        contributeValue(e.path());
    } else if (e.is(Kind::Dot)) {
        // An input's Dot is known from outside and is no unknown to be matched, so it is dropped.
        if (PathAndOrder const variable = PathAndOrder::of(e); !mView.value(variable.path).is<Input>())
            mScan.add({variable});
    } else if (e.is(op::Id::MatrixProduct)) {
        mScan.visit(mView.expandProduct(e));
    } else if (e.is(Kind::ScalarIndex)) {
        contributeElement(e.get<ScalarIndex>());
    } else if (e.is(Kind::Conditional) && !mFullDependencies) {
        Conditional const choice = e.get<Conditional>();
        // The branches are simplified before they are compared, and the condition is not visited.
        // A choice between x + y and x contributes x alone; with full dependencies it goes to the
        // last case and contributes y as well.
        mScan.commonToBranches(mView.simplify(choice.thenValue()), mView.simplify(choice.elseValue()));
    } else {
        mScan.operands(e);
    }
}

void OccurrenceCollector::contributeValue(ValuePath const& path)
{
    Value const& value = mView.value(path);
    // The braces make an entry of order 0, the variable itself. Without full dependencies a mode
    // adds nothing, like any other value not named here.
    if (value.is<Continuous>())
        mScan.add({{path}});
    else if (value.is<Intermediate>() || (value.is<Mode>() && mFullDependencies))
        mScan.definition(path, [&] { return mView.simplifiedDefinition(path); });
}

void OccurrenceCollector::contributeElement(ScalarIndex const& index)
{
    Expression const element = expandElement(index);
    // An index that stays, as in x[k] with a discrete k, may pick any element.
    Expression const& untagged = pop_tags(element);
    // Visiting an index that stays would lead straight back to this method without end, so its
    // base is visited instead.
    mScan.visit(untagged.is(Kind::ScalarIndex) ? untagged.get<ScalarIndex>().base() : element);
}

/// Whether no element of it can be told from the others.
bool OccurrenceCollector::isDirectIndexBase(Expression const& base) const
{
    // An intermediate is not direct, because its elements can differ: with v = {x, y}, an element
    // of v depends on x or on y, not on both.
    Expression const& e = pop_tags(base);
    if (e.is(Kind::Reference))
        return !mView.value(e.path()).is<Intermediate>();
    if (e.is(Kind::Dot))
        return mView.value(PathAndOrder::of(e).path).is<Input>();
    return e.is(only(Kind::FunctionCall, Kind::Accum));
}

Expression OccurrenceCollector::expand(Expression const& e)
{
    if (e.is(Kind::ScalarIndex))
        return expandElement(e.get<ScalarIndex>());
    if (e.is(op::Id::MatrixProduct))
        return mView.expandProduct(e);
    if (!e.is(Kind::Reference))
        return mExpander.operands(e);

    if (!mView.value(e.path()).is<Intermediate>())
        return e;
    // The definition goes through the expander again, so nested intermediates are written out too,
    // each path once. This ends only if no definition leads back to itself.
    return mExpansions(e.path(), [&] { return mExpander(mView.simplifiedDefinition(e.path())); });
}

Expression OccurrenceCollector::expandElement(ScalarIndex const& index)
{
    if (isDirectIndexBase(index.base()))
        return index;
    // For v = {x, y}, the base becomes the array {x, y} and normalising lets the index pick one
    // entry. The indices themselves are not expanded.
    return mView.normalize(ScalarIndex(mExpander(index.base()), index.indices()));
}

UnconditionalOccurrence::UnconditionalOccurrence(ScalarView const& view)
    : mHasBranches(
          contains_expression(only(Kind::Conditional), view.values(), true, through_intermediates_and_modes)),
      mValues(in_every_branch(
          Kind::Reference,
          [&view](Expression const& use, VariableScan& scan) {
              // Modes are followed here, unlike in a collector without full dependencies. Any
              // other value is taken as a variable of order 0.
              if (Value const& value = view.value(use.path()); value.is<Intermediate, Mode>())
                  scan.definition(use.path(), [&] { return view.simplifiedDefinition(use.path()); });
              else
                  scan.add({{use.path()}});
          })),
      mDots(in_every_branch(
          Kind::Dot, [](Expression const& use, VariableScan& scan) { scan.add({PathAndOrder::of(use)}); }))
{
}

// The variable must be one the expression depends on, since a value in an expression without
// conditionals is confirmed without a search. A choice between x and 2*x holds x for certain; one
// between x and y does not.
bool UnconditionalOccurrence::operator()(Expression const& e, PathAndOrder const& variable)
{
    // The scan takes an element for its whole array, which may be as long as the model.
    if (variable.order == 0 && !mHasBranches(e))
        return true;
    Occurrences const certain = variable.order == 0 ? mValues(e) : mDots(e);
    return std::ranges::find(certain, variable, &Occurrence::variable) != certain.end();
}

Verdicts contains_derivative(ValueMap values)
{
    // The closure owns the values, so the result does not depend on the caller's map. A reference
    // that is no intermediate has no definition here and gives false.
    return Verdicts([values = std::move(values)](Expression const& e, Verdicts& holdsDot) {
        if (e.is(Kind::Conditional))
            return holdsDot(e.get<Conditional>().thenValue()) || holdsDot(e.get<Conditional>().elseValue());
        if (e.is(Kind::Reference)) {
            Expression const* definition = intermediate_definition(values, e.path());
            return definition && holdsDot.definition(e.path(), [&] { return *definition; });
        }
        return e.is(Kind::Dot) || holdsDot.anyOperand(e);
    });
}

} // namespace mf::core::index_reduction
