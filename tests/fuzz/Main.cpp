// Sends generated models through the pipelines.
//
//     fuzz valid|damaged FIRST COUNT [--show]
//
// It prints each failure with its seed and, at the end, a digest of all results, by which two runs can
// be compared. A seed that crashes or hangs ends the process, after a line that names it. With --show it
// also prints each model and what became of it.

#include "fuzz/PhysicalModels.hpp"
#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/ContinuousXform.hpp"
#include "mfxform/elimination/PsVarElim.hpp"
#include "mfxform/index_reduction/IndexReductionMethod.hpp"
#include "mfxform/index_reduction/IndexReductionXform.hpp"
#include "mfxform/platform/host/Host.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/Model.hpp"
#include "support/Random.hpp"
#include "support/Residuals.hpp"
#include "support/Settings.hpp"
#include "support/Text.hpp"

#include <array>
#include <charconv>
#include <csignal>
#include <iostream>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace support {
namespace {

struct Finding : std::runtime_error {
    using runtime_error::runtime_error;
};

using diagnostics::core::ScalableBuildPatternReport;

/// How much of a run went through index reduction, so that a campaign can tell whether it tested it.
struct Tally {
    std::size_t raised = 0;        ///< models with an element that raises the index
    std::size_t raisedReduced = 0; ///< of those, the models whose index the pipelines reduced
    std::size_t otherReduced = 0;  ///< models of index 1 whose index the pipelines reduced all the same
    std::size_t compared = 0;      ///< trajectories of reduced models that were compared
};
Tally gTally;

struct Pipelines {
    BasicXform basic;
    ContinuousXform continuous;
    /// Windowed integrals that are kept are for the phasor pipeline, not for the continuous one.
    bool endsEarly = false;

    /// The second pipeline's entry for bundles never reduces the index.
    SystemBundle operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
    {
        SystemBundle const lowered = basic(bundle, context);
        return endsEarly ? lowered : continuous(lowered, context);
    }

    /// A flat model takes the entries for one system, which reduce the index.
    bool reduceIndex(SystemBundle const& bundle) const { return bundle.subsystems().empty() && !endsEarly; }

    SystemBundle operator()(SystemBundle const& bundle) const
    {
        SystemBundleTransformContext context;
        return reduceIndex(bundle) ? SystemBundle(continuous(basic(bundle.topSystem())))
                                   : (*this)(bundle, context);
    }

    /// Also tells whether the index was reduced.
    SystemBundle operator()(SystemBundle const& bundle, bool& reduced) const
    {
        ScalableBuildPatternReport::setIndexRedux(false);
        SystemBundle result = (*this)(bundle);
        reduced = ScalableBuildPatternReport::indexRedux();
        return result;
    }
};

/// Also sets the process-wide options.
Pipelines random_pipelines(std::uint64_t seed)
{
    Random random(seed + 1);
    Pipelines pipelines;
    pipelines.endsEarly = random.oneIn(12);
    if (pipelines.endsEarly)
        pipelines.basic.integTransformMode(IntegTransform::TransformMode::KeepWindow);
    pipelines.basic.forDiagnostics(random.oneIn(8));
    pipelines.basic.avoidNonlinearObservables(random.oneIn(3));
    pipelines.basic.scaleContinuousValues(random.oneIn(4));
    pipelines.basic.ignoreConstantAsserts(random.oneIn(2));
    pipelines.continuous.forDiagnostics(random.oneIn(8));
    pipelines.continuous.alwaysExtendPivoting(random.oneIn(2));
    pipelines.continuous.extend(random.oneIn(2));
    pipelines.continuous.forFixedStep(random.oneIn(3));
    IndexReductionMethod::getInstance()->set(random.pick({0U, 1U, 2U, 5U, 6U, 13U, 14U, 69U, 70U}));
    PsVarElim::eliminationMode(static_cast<PsEliminationMode>(random.below(3)));
    mc_set_inner_loop(random.oneIn(5));
    mc_set_inner_loop_warning(true);
    return pipelines;
}

/// Scalar equations minus scalar unknowns, over all instances.
std::ptrdiff_t surplus(SystemBundle const& bundle, ExpressionTypeBundle const& types,
                       SystemPath const& at = {})
{
    System const& system = bundle.system(at);
    std::ptrdiff_t count = 0;
    for (Equation const& equation : system.equations())
        count += static_cast<std::ptrdiff_t>(types(at)(equation.expression()).numElements());
    for (auto const& [key, value] : system.values())
        if (value.is<Continuous>())
            count -= static_cast<std::ptrdiff_t>(types(at)(key).numElements());
    for (auto const& [id, instance] : system.subsystemInstances())
        count += surplus(bundle, types, instance.subsystemName());
    return count;
}

void require_sound(SystemBundle const& bundle, std::string const& stage)
{
    if (auto const verdict = wellFormed(bundle); !verdict)
        throw Finding("ill-formed after " + stage + ": " + verdict.message());
    if (surplus(bundle, system_bundle_types(bundle, {})) != 0)
        throw Finding("not square after " + stage);
}

/// A hook cannot see the bundle, so each run of the pipelines is allowed just one step; an elimination
/// that depends on the outcome of Irhc goes with it. The entries for one system, which alone reduce the
/// index, make a context of their own for each run, and so cannot run one step at a time: they run up to
/// the index reduction and the elimination that follows it, without the lowering of events after them.
void check_every_step(SystemBundle const& model, Pipelines const& pipelines)
{
    SystemBundle bundle = model;
    SystemBundleTransformContext context;
    for (std::size_t wanted = 0;; ++wanted) {
        std::size_t position = 0;
        std::string ran;
        AtExit const hook = instrumented_by([&](auto const& name, auto const& step) {
            bool const followsIrhc =
                ran.ends_with("Irhc") && name.str().ends_with("EliminateLinearEquations");
            if (position++ == wanted || followsIrhc) {
                ran += ' ' + name.str();
                step();
            }
        });
        bundle = pipelines(bundle, context);
        if (ran.empty())
            break;
        require_sound(bundle, ran);
    }
    if (!pipelines.reduceIndex(model))
        return;
    bool pastIndexReduction = false;
    AtExit const hook = instrumented_by([&](auto const& name, auto const& step) {
        if (!pastIndexReduction || !name.str().ends_with("LowerEvents"))
            step();
        pastIndexReduction = pastIndexReduction || name.str().ends_with("IndexReductionXform");
    });
    require_sound(pipelines(model), "IndexReductionXform");
}

/// The run with `forDiagnostics` does not reduce the index. For a model of a higher index, which the
/// simulator cannot start, the reference is that run followed by index reduction alone, under the same
/// method word; the comparison then still tests all other steps, and a reduction of a system that they
/// have not simplified against one of a system that they have.
void require_same_trajectory(PhysicalModel const& model, Pipelines const& pipelines, std::uint64_t seed)
{
    System const& input = model.bundle.topSystem();
    Pipelines diagnostic;
    diagnostic.basic.forDiagnostics(true);
    diagnostic.continuous.forDiagnostics(true);
    Pipelines full = pipelines;
    full.endsEarly = false;
    full.basic.forDiagnostics(false);
    full.continuous.forDiagnostics(false);

    bool inOrder = false;
    bool reshuffled = false;
    System const result = full(model.bundle, inOrder).topSystem();
    System const resultOfShuffled =
        full(SystemBundle(shuffled(input, static_cast<unsigned>(seed))), reshuffled).topSystem();
    if (inOrder != reshuffled)
        throw Finding(std::string("the index was reduced only with the equations ") +
                      (inOrder ? "in order" : "shuffled"));
    System expected = diagnostic(model.bundle).topSystem();
    if (model.raisesIndex) {
        if (!inOrder)
            return; // the method word or the model is beyond index reduction, and the model beyond IDA
        bool changed = false;
        IndexReductionOptions const options(IndexReductionMethod::getInstance()->get());
        expected = IndexReductionXform({}, options)(expected, changed);
        if (!changed)
            throw Finding(
                "the index was reduced after the full pipelines, but not after the diagnostic ones");
    }
    gTally.compared += inOrder;

    Simulation reference(expected, model.scenario);
    Simulation transformed(result, model.scenario);
    Simulation reordered(resultOfShuffled, model.scenario);
    for (double const time : {0.1, 0.4}) {
        reference.advanceTo(time);
        for (Simulation* simulation : {&transformed, &reordered}) {
            simulation->advanceTo(time);
            for (std::string const& name : names(input.observables()))
                if (auto const verdict = nearlyEqual(Constant(simulation->observe(name)),
                                                     Constant(reference.observe(name)), 1e-6);
                    !verdict)
                    throw Finding("the trajectory of " + name + " differs: " + verdict.message());
        }
    }
}

std::string try_valid(std::uint64_t seed, std::ostream& log)
{
    PhysicalModel const model = random_physical_model(seed, true);
    Pipelines const pipelines = random_pipelines(seed);
    log << model.bundle;

    check_every_step(model.bundle, pipelines);
    bool reduced = false;
    SystemBundle const result = pipelines(model.bundle, reduced);
    gTally.raised += model.raisesIndex;
    (model.raisesIndex ? gTally.raisedReduced : gTally.otherReduced) += reduced;
    log << result;
    require_sound(result, "both pipelines");
    if (model.isSmooth)
        require_same_trajectory(model, pipelines, seed);
    return text(result);
}

std::string try_damaged(std::uint64_t seed, std::ostream& log)
{
    SystemBundle bundle = random_physical_model(seed, false).bundle; // only the first pipeline runs
    std::string const harm = damage(bundle, seed);
    std::string const before = text(bundle);
    log << harm << '\n' << before;

    std::string outcome;
    try {
        SystemBundleTransformContext context;
        outcome = text(random_pipelines(seed).basic(bundle, context));
    } catch (qvf::Exception const& exception) {
        outcome = exception.what();
        if (outcome.find("::core::") != outcome.npos || outcome == exception.id())
            throw Finding(harm + " ends in a text that does not say what is wrong: " + outcome);
    } catch (std::exception const& exception) {
        throw Finding(harm + " ends in no diagnostic: " + exception.what());
    }
    log << outcome << '\n';
    if (text(bundle) != before)
        throw Finding(harm + " has changed the input");
    return outcome;
}

/// A crash or a hang ends the process, so it cannot be a finding like the others. The handlers print this,
/// "MODE seed SEED: ", which is written before each seed since a signal handler cannot format.
std::array<char, 64> gAtWork{};
std::size_t gAtWorkLength = 0;

#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned secondsPerSeed = 600;
constexpr std::string_view hangs = "hangs: it took more than ten minutes\n";
#else
constexpr unsigned secondsPerSeed = 60;
constexpr std::string_view hangs = "hangs: it took more than a minute\n";
#endif

void working_on(std::string const& mode, std::uint64_t seed)
{
    std::string const head = mode + " seed ";
    char* const end = std::copy(head.begin(), head.end(), gAtWork.begin());
    char* const digits = std::to_chars(end, gAtWork.end() - 2, seed).ptr;
    digits[0] = ':';
    digits[1] = ' ';
    gAtWorkLength = static_cast<std::size_t>(digits + 2 - gAtWork.begin());
    ::alarm(secondsPerSeed);
}

void say_at_work(std::string_view what)
{
    if (::write(STDOUT_FILENO, gAtWork.data(), gAtWorkLength) >= 0)
        static_cast<void>(::write(STDOUT_FILENO, what.data(), what.size()));
}

/// Allocates nothing: the heap may be what is broken.
extern "C" void on_fatal_signal(int number)
{
    if (number == SIGALRM) {
        say_at_work(hangs);
        ::_exit(3);
    }
    say_at_work(number == SIGABRT ? "crashes: aborted\n" : "crashes: a fatal signal\n");
    std::raise(number); // the handler was reset: the process ends as it would have
}

/// Under the sanitizers their own handlers report a fault, and then say which seed it was.
void report_crashes_and_hangs()
{
    std::vector<int> signals = {SIGALRM, SIGABRT};
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback([] { say_at_work("crashes under the sanitizers\n"); });
#else
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL});
#endif
    struct sigaction action = {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    for (int const number : signals)
        ::sigaction(number, &action, nullptr);
}

int fuzz(std::string const& mode, std::uint64_t first, std::uint64_t count, bool show)
{
    report_crashes_and_hangs();
    qvf::Warning::get().handler({});
    std::ostream log(show ? std::cout.rdbuf() : nullptr);
    std::size_t digest = 0;
    std::size_t findings = 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        working_on(mode, seed);
        try {
            digest = qvf::hash_of(digest, mode == "valid" ? try_valid(seed, log) : try_damaged(seed, log));
        } catch (std::exception const& finding) {
            std::cout << mode << " seed " << seed << ": " << finding.what() << std::endl;
            ++findings;
        }
    }
    if (mode == "valid")
        std::cout << mode << ' ' << first << '+' << count << ": " << gTally.raised
                  << " models of a raised index, of which " << gTally.raisedReduced << " reduced; "
                  << gTally.otherReduced << " others reduced; " << gTally.compared
                  << " reduced ones compared with the diagnostic run\n";
    std::cout << mode << ' ' << first << '+' << count << ": " << findings << " findings, digest " << digest
              << '\n';
    return findings == 0 ? 0 : 1;
}

} // namespace
} // namespace support

int main(int argc, char** argv)
{
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    if (arguments.size() < 3 || (arguments[0] != "valid" && arguments[0] != "damaged")) {
        std::cerr << "usage: fuzz valid|damaged FIRST COUNT [--show]\n";
        return 2;
    }
    return support::fuzz(arguments[0], std::stoull(arguments[1]), std::stoull(arguments[2]),
                         arguments.back() == "--show");
}
