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

    // Events

    // Derivatives, delays, integrals and asserts

    // Variable elimination

    // Index reduction

    // Zero crossings, regularisation and reordering

    // Frequency-time analysis

    // Phasor and RF transforms
};

} // namespace

std::string_view catalogue_text(std::string_view id)
{
    static HashMap<std::string_view, std::string_view> const index(std::begin(texts), std::end(texts));
    auto const found = index.find(id);
    return found == index.end() ? std::string_view() : found->second;
}

} // namespace qvf
