// Times each step of BasicXform and ContinuousXform through the instrumentation hook.
//
//     bench_pipelines [--huge] [--runs N] [MODEL...]
//
// Each run is a process of its own, as a host's one compilation would be, so its peak memory is its own
// and no run warms the heap for the next. Of several runs, each step's best time is shown; the sizes
// take turns.
//
// Under callgrind, the counts of each step go to a dump of their own, named "model|size|step", for
// `scripts/bench instructions` to read: they do not vary with the machine's load as times do.

#include "Models.hpp"
#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/ContinuousXform.hpp"
#include "support/Settings.hpp"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS static_cast<void>(0)
#define CALLGRIND_DUMP_STATS_AT(label) static_cast<void>(label)
#endif

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace bench {
namespace {

using namespace mf::core;

/// What one process reports to its parent, through shared memory.
struct Run {
    struct Step {
        char name[48];
        double milliseconds;
    };

    Step steps[40];
    std::size_t stepCount;
    std::size_t equationsBefore;
    std::size_t equationsAfter;
    double megabytes;

    void add(std::string const& name, double milliseconds)
    {
        Step& step = steps[stepCount++];
        name.copy(step.name, sizeof step.name - 1);
        step.milliseconds = milliseconds;
    }
};

double milliseconds_of(FunctionRef<void()> work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The time of one step. Under callgrind, its counts also go to a dump of their own; elsewhere the
/// requests cost a few instructions.
double step_milliseconds(std::string const& label, FunctionRef<void()> step)
{
    CALLGRIND_ZERO_STATS;
    double const milliseconds = milliseconds_of(step);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    return milliseconds;
}

void measure(Workload const& workload, std::size_t size, Run& run)
{
    System system = workload.build(size);
    run.equationsBefore = system.equations().size();
    support::AtExit const word = support::index_reduction_word(workload.indexReductionWord);
    std::string const prefix = workload.name + "|" + std::to_string(size) + "|";
    support::AtExit const hook = support::instrumented_by([&](auto const& name, auto const& step) {
        std::string const stepName = name.ids().back().str();
        run.add(stepName, step_milliseconds(prefix + stepName, step));
    });

    double const basic = milliseconds_of([&] { system = BasicXform{}(std::move(system)); });
    run.add("= BasicXform", basic);
    double const continuous = milliseconds_of([&] { system = ContinuousXform{}(std::move(system)); });
    run.add("= ContinuousXform", continuous);
    run.add("= total", basic + continuous);
    run.equationsAfter = system.equations().size();
}

Run in_own_process(Workload const& workload, std::size_t size)
{
    void* const memory =
        mmap(nullptr, sizeof(Run), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    pid_t const child = memory == MAP_FAILED ? -1 : fork();
    if (child == 0) {
        measure(workload, size, *static_cast<Run*>(memory));
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0 || status != 0)
        throw std::runtime_error(workload.name + " of size " + std::to_string(size) + " has failed");
    Run run = *static_cast<Run*>(memory);
    munmap(memory, sizeof(Run));
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024;
    return run;
}

/// Of each size, the best of `count` runs. The sizes take turns, so that a change in the machine's load
/// falls on all of them alike and their ratio compares like with like.
std::vector<Run> best_of(int count, Workload const& workload)
{
    std::vector<Run> best;
    for (std::size_t const size : workload.sizes)
        best.push_back(in_own_process(workload, size));
    for (int i = 1; i < count; ++i)
        for (std::size_t s = 0; s < workload.sizes.size(); ++s) {
            Run const run = in_own_process(workload, workload.sizes[s]);
            for (std::size_t k = 0; k < best[s].stepCount; ++k)
                best[s].steps[k].milliseconds =
                    std::min(best[s].steps[k].milliseconds, run.steps[k].milliseconds);
        }
    return best;
}

/// A figure for each size and, from the last two, the growth per decade.
void print_row(Workload const& workload, char const* label, std::vector<Run> const& runs, int decimals,
               FunctionRef<double(Run const&)> figure)
{
    std::printf("%-20s %-26s", workload.name.c_str(), label);
    for (Run const& run : runs)
        std::printf(" %10.*f", decimals, figure(run));
    if (std::size_t const n = runs.size(); n > 1 && figure(runs[n - 2]) > 0) {
        double const decades = std::log10(static_cast<double>(workload.sizes[n - 1]) /
                                          static_cast<double>(workload.sizes[n - 2]));
        std::printf(" %7.1fx", std::pow(figure(runs[n - 1]) / figure(runs[n - 2]), 1 / decades));
    }
    std::printf("\n");
}

void report(Workload const& workload, int runCount)
{
    std::vector<Run> const runs = best_of(runCount, workload);

    print_row(workload, "equations in", runs, 0,
              [](Run const& run) { return static_cast<double>(run.equationsBefore); });
    print_row(workload, "equations out", runs, 0,
              [](Run const& run) { return static_cast<double>(run.equationsAfter); });
    for (std::size_t k = 0; k < runs.back().stepCount; ++k)
        if (Run::Step const& step = runs.back().steps[k]; step.milliseconds >= 0.05)
            print_row(workload, step.name, runs, 2, [&](Run const& run) {
                return run.stepCount == runs.back().stepCount ? run.steps[k].milliseconds : NAN;
            });
    print_row(workload, "peak MB", runs, 0, [](Run const& run) { return run.megabytes; });
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    std::vector<std::string> models(argv + 1, argv + argc);
    bool const huge = std::erase(models, "--huge") != 0;
    int runs = 3;
    if (models.size() > 1 && models[0] == "--runs") {
        runs = std::stoi(models[1]);
        models.erase(models.begin(), models.begin() + 2);
    }

    std::printf("%-20s %-26s %s\n\n", "model", "step", "milliseconds at each size, and growth per decade");
    std::fflush(stdout);
    for (bench::Workload workload : bench::workloads()) {
        if (huge)
            workload.sizes.insert(workload.sizes.end(), workload.hugeSizes.begin(), workload.hugeSizes.end());
        if (models.empty() || std::ranges::count(models, workload.name) != 0)
            bench::report(workload, runs);
    }
}
