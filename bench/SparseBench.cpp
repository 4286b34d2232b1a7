/*
 * Times the sparse-matrix routines on their own: block decomposition, dependent columns, the
 * inverse and the pivoting of linear equations. They all work on parts of one ladder matrix, whose
 * leading rows and columns belong to the states, one for each section. Each benchmark turns its
 * count of equations into sections, cuts out the part it needs and shuffles it if asked, all
 * before its loop.
 */
#include "mfxform/elimination/detail/LinearPivoting.hpp"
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

SparseMatrix arranged(benchmark::State const& state, SparseMatrix const& matrix, std::size_t fixed = 0)
{
    // LinearPivoting passes its number of states as `fixed`, because they have to stay in front
    // for its differentialCount to hold.
    return state.range(1) ? support::shuffled(matrix, fixed) : matrix;
}

void ladder_sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"equations", "shuffled"})->ArgsProduct({{10'000, 100'000}, {0, 1}});
    benchmark->Unit(benchmark::kMillisecond);
}

// The clock is a steady one, so a change of the system time cannot disturb the measurement.
double seconds(auto work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Alternates with a direct call of CXSparse, and reports the ratio of the times.
void Dmperm(benchmark::State& state, bool transposed)
{
    auto const ladder = support::ladder_matrix(sections(state));
    auto const a = arranged(state, transposed ? ladder.transpose() : ladder);
    // Borrows the arrays of `a`, which therefore has to outlive it. The casts are needed because
    // the fields are pointers to non-const, and nz = -1 marks the compressed-column form as
    // opposed to triplets. No values are given, since dmperm looks at the pattern alone.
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
        // Only the first call counts as the time of the iteration; the direct call goes into the
        // ratio alone.
        state.SetIterationTime(time);
        ours += time;
        // The seed 0 keeps the natural order of the columns. Freeing the result is part of the
        // measured time.
        theirs += seconds([&] { cs_di_dfree(cs_di_dmperm(&direct, 0)); });
    }
    // Less than 1 means faster than CXSparse: 2 seconds against 4 give 0.5.
    state.counters["vs_CXSparse"] = ours / theirs;
}
BENCHMARK_CAPTURE(Dmperm, ladder, false)->Apply(ladder_sizes)->UseManualTime();
// Without a fixed count the library would choose one from the manual time, which leaves out what
// the direct calls take.
BENCHMARK_CAPTURE(Dmperm, transposed, true)->Apply(ladder_sizes)->UseManualTime()->Iterations(3);

/// Which variables move together when nothing fixes the ground potential.
void Depcols(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    Flags rows(ladder.m(), true);
    // Drops the first row after those of the states.
    rows[sections(state)] = false;
    auto const a = arranged(state, ladder.submatrix(rows, std::nullopt));
    for (auto _ : state)
        state.counters["weights"] = static_cast<double>(a.depcols().nnz());
}
BENCHMARK(Depcols)->Apply(ladder_sizes);

/// Without the states' columns, one equation per section depends on the others.
void DepcolFlags(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    // Transposed because depcolFlags judges columns, while the dependent items here are equations
    // and so rows.
    auto const a = arranged(state, ladder.section(0, ladder.m(), sections(state), ladder.n()).transpose());
    for (auto _ : state)
        benchmark::DoNotOptimize(a.depcolFlags());
}
BENCHMARK(DepcolFlags)->Apply(ladder_sizes);

/// The algebraic part, whose inverse is sparse.
void Inverse(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    auto const a = arranged(state, ladder.section(sections(state), ladder.m(), sections(state), ladder.n()));
    for (auto _ : state)
        state.counters["entries"] = static_cast<double>(a.inverse().value().nnz());
}
BENCHMARK(Inverse)->Apply(ladder_sizes);

/// The pivoting of linear-equation elimination, with the states and their equations in front.
void LinearPivoting(benchmark::State& state)
{
    auto const ladder = support::ladder_matrix(sections(state));
    std::size_t const m = ladder.m();
    mf::core::elimination::LinearBlock block{.differentialCount = sections(state),
                                             .Jc = arranged(state, ladder, sections(state)),
                                             .Ju{m, 0},
                                             .Jt{m, 1},
                                             .Js{m, 0}};
    // Each of the six sets gets m flags, one for each row of Jc.
    block.constrained = block.nonlinear = block.frequency = Flags(m);
    block.complex = block.delay = block.integral = Flags(m);
    for (auto _ : state) {
        auto const left = eliminateLinearBlock(block, false, [](std::size_t) { return 1.0; });
        state.counters["terms"] = static_cast<double>(left.value().terms.nnz());
    }
}
BENCHMARK(LinearPivoting)->Apply(ladder_sizes);

} // namespace
