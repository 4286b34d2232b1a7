/*
 * Times one check at a time on a finished system: the model is built before the loop, and the loop
 * only calls the check. A shared driver covers the ladder and the chain of intermediates, and the
 * same row of arguments is applied to each of its registrations. One more benchmark builds an
 * unsquare model of its own and lets the check throw, so the cost of throwing and catching is part
 * of its time.
 */
#include "mfxform/checks/CheckBasic.hpp"
#include "mfxform/checks/CheckCommon.hpp"
#include "mfxform/checks/CheckDer.hpp"
#include "mfxform/checks/CheckInbound.hpp"
#include "mfxform/checks/CheckMassMatrix.hpp"
#include "mfxform/checks/CheckPhasor.hpp"
#include "mfxform/checks/CheckRF.hpp"
#include "mfxform/checks/UnsquareBlocks.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "support/Circuits.hpp"
#include "support/Model.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace support;

/// Checks a ladder or a chain whose derivatives are written for `stage`.
void checker(benchmark::State& state, std::function<void(System const&)> const& check,
             Stage stage = Stage::Lowered)
{
    // The arguments arrive in the order in which models() names them: first the choice of model, 1
    // for the chain and 0 for the ladder, then the size.
    auto const size = static_cast<std::size_t>(state.range(1));
    System const system = state.range(0) ? intermediate_chain(size, stage) : rc_ladder(size, 1.0, stage);
    for (auto _ : state)
        check(system);
}

void models(benchmark::internal::Benchmark* benchmark)
{
    // The product gives four runs for each check: each of the two models at each of the two sizes.
    benchmark->ArgNames({"chain", "size"})
        ->ArgsProduct({{0, 1}, {10'000, 100'000}})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(checker, Inbound, CheckInbound(), Stage::Inbound)->Apply(models);
BENCHMARK_CAPTURE(checker, Basic, CheckBasic(Provider()))->Apply(models);
BENCHMARK_CAPTURE(checker, Unsquare, UnsquareBlocks(Provider()))->Apply(models);
BENCHMARK_CAPTURE(checker, MassMatrix, CheckMassMatrix({}, {}))->Apply(models);
BENCHMARK_CAPTURE(checker, Der, CheckDer())->Apply(models);
BENCHMARK_CAPTURE(checker, Common, CheckCommon())->Apply(models);
BENCHMARK_CAPTURE(checker, Phasor, CheckPhasor())->Apply(models);
BENCHMARK_CAPTURE(checker, RF, CheckRF())->Apply(models);

/// Each connection equation of an unsquare model holds one sum of all the boundary variables, whose
/// blocks show only inside it.
void UnsquareShared(benchmark::State& state)
{
    auto const size = static_cast<std::size_t>(state.range(0));
    Model m;
    Expressions terms;
    for (std::size_t i = 0; i < size; ++i) {
        std::string const block = "B" + std::to_string(i);
        Origin const origin = m.origin(block);
        Flags const nodal{MFFlagStrings::nodalFlag()};
        Expression const x = m.add(block + ".x", Continuous(Priority::None, 0.0, 1e-6, nodal, origin));
        terms.push_back(with_origin(x, origin));
    }
    Expression const shared = sum_of(terms);
    // Starting at 1 leaves one equation fewer than there are variables, which makes the model
    // unsquare: 2,000 blocks give 1,999 equations.
    for (std::size_t i = 1; i < size; ++i)
        m.equation(terms[i] - shared, {MFFlagStrings::kvlFlag()});
    System const system = m.system();
    for (auto _ : state) {
        // Caught inside the loop, so that the next iteration still runs. An exception of an
        // unrelated type would end the benchmark.
        try {
            UnsquareBlocks{Provider()}(system);
        } catch (qvf::MessageException const&) {
        }
    }
}
BENCHMARK(UnsquareShared)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace
