#pragma once

// What both frequency-time paths need in order to find their sources and sensors.

#include "mfxform/freqtime/TimeFreqPropagation.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"

#include <functional>
#include <numbers>

namespace mf::core {

inline constexpr double twoPi = 2 * std::numbers::pi;

/// Two frequencies, or two periods, are the same if they differ by no more than this fraction.
inline constexpr double frequencyTolerance = 0x1p-42;

/// Whether the node is a sine or a cosine.
/// The length of a sensor's window. Throws "IntegPeriodNonPositive" for an integral without one.
Expression const& sensor_window(Integ const& sensor);

/// What an expression holds, directly or through intermediates.
struct Usage {
    struct Use {
        GeneralValuePath variable;
        /// It stands in an integrand, or under a FrequencyTimeInterface tag, at any depth.
        bool isInterface;

        friend bool operator==(Use const&, Use const&) = default;
    };

    /// Of continuous variables, their Dots too, and of the values of instances. One may be repeated.
    std::vector<Use> uses;
    bool holdsSource = false;
    bool holdsDot = false;
};

/// Enters an equation into `varEqnMap` and `interfaceMap`, and gives it a frequency mark if it holds a
/// source. Call it for the equations in their order. A TimeFreqInfo takes no values of instances.
void seed_equation(TimeFreqInfo& info, std::size_t position, Usage const& usage);
void seed_equation(GeneralTimeFreqInfo& info, std::size_t position, Usage const& usage);

/// Finds the Usage of the expressions of one system, depth first and from the left.
///
/// Each intermediate and each shared node is scanned once for all calls, so the hooks see a node where it
/// is first met, and their answers must depend on the node alone. They may throw. What holds no value, Time,
/// Update or Integ is passed over. An Update throws "NonSinusoidalSourceInFrequencyTime", the Dot of an
/// instance's value qvf::BadGet.
class SourceScan {
public:
    enum class Step {
        Enter,  ///< scan the operands
        Skip,   ///< leave them alone
        Source, ///< leave them alone: the node is a source
    };

    /// Is asked about each Op, Time and TransferFunction.
    using Classifier = std::function<Step(Expression const&)>;

    /// Is given the window of each integral, once its integrand has been scanned. The window is not scanned.
    using SensorHook = std::function<void(Expression const& window)>;

    SourceScan(ValueMap values, Classifier classify, SensorHook onSensor)
        : mValues(std::move(values)), mClassify(std::move(classify)), mOnSensor(std::move(onSensor))
    {
    }

    Usage operator()(Expression const& e);

private:
    /// A position in `mSummaries`, and whether it stands at an interface.
    using Link = std::pair<std::size_t, bool>;

    /// The usage of a definition or of a shared node. It links to the large summaries below it instead of
    /// copying them, which would be quadratic along a chain of definitions.
    struct Summary : Usage {
        std::vector<Link> links;
    };

    void scan(Expression const& e, bool atInterface, Summary& into);
    void scanNode(Expression const& e, bool atInterface, Summary& into);
    void scanValue(ValuePath const& path, bool atInterface, Summary& into);
    std::size_t summarize(Expression const& e);
    void merge(std::size_t summary, bool atInterface, Summary& into) const;

    ValueMap mValues;
    Classifier mClassify;
    SensorHook mOnSensor;
    std::vector<Summary> mSummaries;
    NodeMemo<std::size_t> mSharedNodes;
    DefinitionMemo<std::size_t> mIntermediates;
};

} // namespace mf::core
