/*
 * Holds the English wording of the messages as a constant array of pairs, an ID and its pattern,
 * and finds a pattern by its ID. The first look-up builds a hash index over the array, and later
 * ones reuse it. The slots in a pattern are numbered from zero and are filled by `Message::text`,
 * which takes the arguments in the order in which the message carries them. A change to the
 * numbering in a pattern therefore has to agree with the code that creates the message.
 */
#include "mfxform/platform/foundation/Hash.hpp"
#include "mfxform/platform/foundation/Message.hpp"

namespace qvf {
namespace {

/// Every text speaks to the modeller: what is wrong, in the model's own names, and where it helps,
/// what to do about it.
constexpr std::pair<std::string_view, std::string_view> texts[] = {
    // Names, types and bundles
    {"InvalidIdentifier", "'{0}' is not an identifier."},
    {"IdPathTooShort", "A path needs at least {0} identifiers, but this one has {1}."},
    {"IndexOutOfRange", "Index {0} is out of range for an array of {1} elements."},
    {"ArraySizeMismatch", "An array of size {0} cannot hold {1} elements."},
    {"UnknownExternalFunction", "The external function '{0}' is not known."},
    {"UndefinedValue", "'{0}' is used, but not defined."},
    {"CyclicDefinition", "'{0}' is defined in terms of itself."},
    {"TypeMismatch", "The expression {0} is ill-typed: {1}. Its operands are: {2}."},
    {"CyclicSubsystemClasses", "The subsystem class '{0}' contains an instance of itself."},
    {"MissingSubsystemClass", "The subsystem class '{0}' is instantiated, but the bundle does not hold it."},
    {"MissingPrerequisite", "The transform '{0}' needs '{1}' to have run first."},

    // Evaluation and validation
    {"ArraySizeConflict", "Arrays of the sizes {0} and {1} do not fit together."},
    {"DivisionByZero", "The divisor must not be zero."},
    {"FractionalPowerOfNegative", "A negative number can only be raised to a whole power."},
    {"NegativePowerOfZero", "Zero cannot be raised to a negative power."},
    {"ArgumentNegative", "The argument of {0} must not be negative."},
    {"ArgumentNotPositive", "The argument of {0} must be positive."},
    {"ArgumentOutsideUnitInterval", "The argument of {0} must lie between -1 and 1."},
    {"NotEvaluable", "The value of {0} is not known before the simulation runs."},
    {"AssertsFailed", "The model does not meet its assertions."},

    // Differentiation
    {"InvalidOperand", "The time derivative of {0} cannot be formed. Give it a variable of its own."},

    // Checks of the input
    {"NoVariablesInEquation", "An equation refers to no continuous variable, so it cannot determine one."},
    {"UnreferencedVariables", "Some variables occur in no equation. Give each an equation, or remove it."},
    {"UnreferencedVariable", "The variable '{0}' occurs in no equation."},
    {"VariablesExceedEquations", "The model has more variables than equations."},
    {"EquationsExceedVariables", "The model has more equations than variables."},
    {"UnsquareBlockDiagnostic", "The equations of '{0}' do not match its variables in number."},
    {"UnsupportedExpressionNesting", "'{0}' cannot be used inside '{1}'."},
    {"ExpressionNotAllowed", "'{0}' cannot be used in this part of a model."},
    {"TransferFunctionDisallowed",
     "A transfer function cannot be used in an initial equation, or in this kind of analysis."},
    {"DelayInvalidTaumax", "The maximum time of a delay must not change during the simulation."},
    {"DelayMissingTaumax", "A delay whose time changes during the simulation needs a maximum delay time."},
    {"ExpressionOfIncorrectVariability", "An expression changes too often: it may be at most {0}."},
    {"InstantaneousOperatorFound", "Edges, samples and the initial event can be used only in events."},
    {"OutOfBoundIndexing", "An index lies beyond the end of its array."},
    {"InvalidDerExpression", "'{0}' has no time derivative, because it is not a continuous variable."},
    {"KorvoNonConstDelay", "In an RF analysis, the time of a delay must not change during the simulation."},
    {"ExactlyEqualCompareInFrequencyTime",
     "In a frequency-time analysis, a continuous variable cannot be tested for equality. Use an inequality."},
    {"InvalidInitDerVars", "The initial equations use derivatives that the equations do not have."},
    {"InvalidInitDerVar", "An initial equation uses a higher derivative of '{0}' than any equation does."},
    {"UnsupportedMassMatrix", "An equation is not linear in its time derivatives. Give the derivative a "
                              "variable of its own, and use that."},

    // Events
    {"LogicalEventVariable", "The event variable '{0}' is of type {1}; it must be a number."},
    {"NonInstantaneousEventPredicate", "An event that assigns variables must fire at isolated instants only. "
                                       "Use an edge, a sample or the initial event in its predicate."},
    {"NestingInEventPredicate", "'{0}' cannot stand inside another event operator."},
    {"NonEventVariableUpdateInEventEquation", "'{0}' is assigned in an event, but is not an event variable."},
    {"VariableUpdateCollision", "'{0}' is assigned twice, and both assignments could happen at one event. "
                                "Put the second into an else branch of the first."},
    {"VariableDeclaration", "This is the variable."},
    {"EventEquation", "This is the event equation."},
    {"CollisionFirst", "This is the first assignment."},
    {"CollisionSecond", "This is the second assignment."},
    {"LossOfDataInEvent", "An event equation must assign a whole variable."},
    {"BadExpressionInEvent",
     "An edge, a sample or the initial event cannot be used in the value that an event assigns."},
    {"InconsistentSizesInEvent", "The two sides of an event equation differ in size or type."},
    {"NonlinearEventPredicate",
     "These event predicates are not linear in time, states and inputs, so impulses do not trigger them:"},
    {"NonlinearEventPredicateWarning", "Some events ignore impulses.{0}"},

    // Derivatives, delays, integrals and asserts
    {"IntegrationLimitInTheFuture", "The window of an integral must not have a negative length."},
    {"DelayTauLeZero", "The delay time must be greater than zero."},
    {"DelayTauGtTaumax", "The delay time must not exceed the maximum delay."},
    {"ImaxGreaterThanImin", "The minimum of an initial range must be less than its maximum."},

    // Variable elimination

    // Index reduction
    {"StructurallySingularSystemFound",
     "The system is structurally singular: some of its equations share too few variables among them. Look "
     "for parts that prescribe one quantity twice, such as ideal sources in parallel."},
    {"StructurallySingularSystemChain",
     "The system is structurally singular: too few variables occur in its equations."},
    {"EliminatedContinuousVariable",
     "The variable '{0}' occurs in no equation, or cancels out of all that hold it."},
    {"IndexReductionAlgebraic", "Index reduction is not needed: no equation holds a derivative."},
    {"IndexReductionLowIndexFound", "Index reduction is not needed: no equation has to be differentiated."},
    {"IndexReductionFailUnsupported",
     "The index was not reduced: the system has a form that index reduction does not support."},
    {"IndexReductionFailVectorVariables",
     "Index reduction needs scalar variables, and splits only vectors of up to three elements. The system "
     "has a matrix variable, or a variable or an equation with more elements."},
    {"IndexReductionFailVectorEquations",
     "Index reduction needs scalar equations, and splits only those of two or three elements. The system has "
     "an array equation of another size."},
    {"IndexReductionFailNoEquations", "Index reduction needs at least one equation."},
    {"IndexReductionFailSyntax", "An equation holds no continuous variable, or holds what index reduction "
                                 "cannot take apart: a slice of an array, a matrix product of unlike sizes, "
                                 "or the derivative of something other than a variable or an input."},
    {"IndexReductionFailRankDeficient",
     "The index was not reduced: once it is simplified, an equation holds no variable."},
    {"IndexReductionFailDerivative",
     "The index was not reduced: an equation that has to be differentiated cannot be. It uses a function "
     "other than a table look-up, a delay, an integral, a real value that changes at events, or the "
     "derivative of an input."},
    {"IndexReductionFailPrintDerivative", "  Cannot be differentiated: {0} = 0"},
    {"IndexReductionFailIterations",
     "The index was not reduced: the limit on the passes of the matching was reached. The extended algorithm "
     "needs fewer passes for a system with many constraints."},
    {"IndexReductionPossiblyConditional",
     "The index was not reduced: an equation has to determine a variable that it holds only in some branches "
     "of a conditional, or a derivative that it holds only through an intermediate."},
    {"IndexReductionFailConditional", "  Depends on the branch taken: {0} = 0"},
    {"IndexReductionDifferentialIndex", "The system has the differential index {0}."},
    {"IndexReductionRuntime", "The index was not reduced: the constraints are linear and no derivative has a "
                              "coefficient that varies, so this is left to the solver."},
    {"IndexReductionPrintDummies", "  '{0}' stands for derivative {1} of '{2}'."},
    {"IndexReductionFailDynamicDummy",
     "The index was not reduced: which derivatives can become algebraic variables depends on parameters or "
     "on the solution. Reduction with constraint equations, in place of dummy derivatives, does not have "
     "this limit."},
    {"IndexReductionFailInputDerivatives",
     "The index was not reduced: that would take a second derivative of an input. Filter the input, or write "
     "it as an expression in time."},
    {"IndexReductionNonIdenticalDiffVars", "The index was not reduced: in the reduced system, the branches "
                                           "of a conditional would hold different derivatives."},
    {"IndexReductionNonSquareMassMatrix", "The index was not reduced: in the reduced system, the equations "
                                          "with derivatives would not each have a derivative of their own."},
    {"IndexReductionSuccess", "The index was reduced."},
    {"IndexReductionPrintDiffEquation", "  {0} = 0 is derivative {1} of its equation, from {2} = 0"},

    // Zero crossings, regularisation and reordering
    {"InconsistentDifferentialVariablesInConditional",
     "Both branches of a conditional must hold the time derivatives of the same variables."},
    {"InsufficientNumberOfDifferentialVariables",
     "A differential equation has more elements than the variables whose time derivatives it holds."},
    {"DifferentNumberOfDifferentialEquationsAndVariables",
     "The number of differential equations differs from the number of variables that have a time "
     "derivative."},
    {"InsufficientNumberOfDifferentialEquations",
     "A variable has more elements than the equations that hold its time derivative."},

    // Frequency-time analysis
    {"NoSinusoidalSourcesFound",
     "A frequency-time analysis needs a source: a sine or cosine of a constant multiple of the time."},
    {"OnlyEliminatedSinusoidalSourcesFound",
     "A frequency-time analysis needs a sinusoidal source, but none has an effect on the equations."},
    {"EliminatedSinusoidalVariable", "'{0}' holds a sine or cosine, but is no source of any equation."},
    {"NonSinusoidalSourceInFrequencyTime",
     "In a frequency-time analysis, a source must be a sinusoid of a constant frequency."},
    {"NonCommensurateFrequencyTimeSources",
     "In a frequency-time analysis, all sinusoidal sources must have the same finite frequency."},
    {"InconsistentSensorBaseFrequency", "The window of an integral must be one period of the sources."},
    {"IntegPeriodNonPositive",
     "In a frequency-time analysis, an integral needs a window of a constant, positive length."},
    {"TransferFunctionNotSupported", "A transfer function cannot be used in this frequency-time analysis."},
    {"PhasorReservedDiscTimeVariable",
     "The name 'discTime0' is reserved in a frequency-time analysis. Rename the value."},
    {"FrequencyTimeReservedVariableSuffix",
     "The name '{0}' ends in a suffix that a frequency-time analysis reserves. Rename the variable."},
    {"ScalableBuildMismatchedPhasorInstances",
     "The instances of '{0}' differ in their frequencies, or in what belongs to the frequency domain."},
    {"VariableMarkedTimeAndFrequency", "'{0}' is tied both to a sinusoidal source and to the output of a "
                                       "sensor, so it belongs to neither domain alone."},
    {"NonlinearityInFrequencyTime", "An equation is not linear in the variables of the frequency domain."},
    {"VariableMassMatrixInFrequencyTime",
     "In the frequency domain, a time derivative must have a constant coefficient."},

    // Phasor and RF transforms
};

} // namespace

// Only the ID is looked up, not the catalogue's name, so messages from two catalogues that share
// an ID get the same wording. The number of arguments is not compared with the slots: a surplus
// argument is dropped without notice, and a slot without an argument shows up as "{1}" in the
// final text. Blanks in a pattern count as well. Some patterns start with two, which indents them
// as detail lines, and "Some events ignore impulses.{0}" has none before its slot, so an argument
// there must bring its own separator or be empty.
std::string_view catalogue_text(std::string_view id)
{
    // Built once, on the first call, and the language makes other threads wait until it is
    // complete. Keys and values are views of string literals, which live as long as the program,
    // so the index copies no text. A new pair in the array is picked up here without further
    // registration. IDs must be unique: inserting a key that is already present leaves the earlier
    // entry in place, so the second wording would never be seen.
    static HashMap<std::string_view, std::string_view> const index(std::begin(texts), std::end(texts));
    // The ID is compared by its characters, so the caller's string may be a temporary, but case
    // and spelling must match exactly. The map is constant once built and is only read here, so
    // look-ups from several threads need no lock. Nothing iterates over it, so the order of its
    // entries cannot influence a result.
    auto const found = index.find(id);
    // An unknown ID is not an error. For "DivisionByZero" the result is "The divisor must not be
    // zero.", while an ID "Foo" that is not in the array gives an empty view, and `Message::text`
    // then writes "Foo: 3" for an argument of 3. An entry with an empty pattern would look the
    // same to that caller as no entry at all. The view that is returned points at a literal, not
    // into the caller's ID, so it may be kept after the ID is gone.
    return found == index.end() ? std::string_view() : found->second;
}

} // namespace qvf
