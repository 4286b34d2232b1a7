#include "mfxform/platform/math/SparseMatrix.hpp"

#include "support/Matrices.hpp"

#include <benchmark/benchmark.h>
#include <cs.h>

#include <chrono>

namespace {

using math::core::Flags;
using math::core::SparseMatrix;

std::size_t sections(benchmark::State const& state)
{
    return state.range(0) / support::ladderSectionSize;
}

SparseMatrix arranged(benchmark::State const& state, SparseMatrix const& matrix)
{
    return state.range(1) ? support::shuffled(matrix) : matrix;
}

void ladder_sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"equations", "shuffled"})->ArgsProduct({{10'000, 100'000}, {0, 1}});
    benchmark->Unit(benchmark::kMillisecond);
}

double seconds(auto work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Alternates with a direct call of CXSparse, and reports the ratio of the times.
void Dmperm(benchmark::State& state)
{
    auto const a = arranged(state, support::ladder_matrix(sections(state)));
    cs_di const direct{.nzmax = static_cast<int>(a.nnz()),
                       .m = static_cast<int>(a.m()),
                       .n = static_cast<int>(a.n()),
                       .p = const_cast<int*>(a.columnStarts().data()),
                       .i = const_cast<int*>(a.rowIndices().data()),
                       .nz = -1};
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        double const time = seconds([&] { benchmark::DoNotOptimize(a.dmperm()); });
        state.SetIterationTime(time);
        ours += time;
        theirs += seconds([&] { cs_di_dfree(cs_di_dmperm(&direct, 0)); });
    }
    state.counters["vs_CXSparse"] = ours / theirs;
}
BENCHMARK(Dmperm)->Apply(ladder_sizes)->UseManualTime();

void time_depcols(benchmark::State& state, SparseMatrix const& matrix)
{
    auto const a = arranged(state, matrix);
    for (auto _ : state)
        state.counters["weights"] = static_cast<double>(a.depcols().nnz());
}

/// Which variables are left free when nothing fixes the ground potential.
void DepcolsOfVariables(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    Flags rows(ladder.m(), true);
    rows[sections(state)] = false;
    time_depcols(state, ladder.submatrix(rows, std::nullopt));
}
BENCHMARK(DepcolsOfVariables)->Apply(ladder_sizes);

/// Which equations constrain the states, once the states' columns are left out.
void DepcolsOfEquations(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    time_depcols(state, ladder.section(0, ladder.m(), sections(state), ladder.n()).transpose());
}
BENCHMARK(DepcolsOfEquations)->Apply(ladder_sizes);

/// The algebraic part, whose inverse is sparse.
void Inverse(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    auto const a = arranged(state, ladder.section(sections(state), ladder.m(), sections(state), ladder.n()));
    for (auto _ : state)
        state.counters["entries"] = static_cast<double>(a.inverse().value().nnz());
}
BENCHMARK(Inverse)->Apply(ladder_sizes);

} // namespace
