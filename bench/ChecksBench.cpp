#include "mfxform/checks/CheckBasic.hpp"
#include "mfxform/checks/CheckCommon.hpp"
#include "mfxform/checks/CheckDer.hpp"
#include "mfxform/checks/CheckInbound.hpp"
#include "mfxform/checks/CheckMassMatrix.hpp"
#include "mfxform/checks/CheckPhasor.hpp"
#include "mfxform/checks/CheckRF.hpp"
#include "mfxform/checks/UnsquareBlocks.hpp"

#include "support/Circuits.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace support;

void checker(benchmark::State& state, std::function<void(System const&)> const& check)
{
    System const system = state.range(0) ? intermediate_chain(state.range(1)) : rc_ladder(state.range(1));
    for (auto _ : state)
        check(system);
}

void models(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"chain", "size"})
        ->ArgsProduct({{0, 1}, {10'000, 100'000}})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(checker, Inbound, CheckInbound())->Apply(models);
BENCHMARK_CAPTURE(checker, Basic, CheckBasic(Provider()))->Apply(models);
BENCHMARK_CAPTURE(checker, Unsquare, UnsquareBlocks(Provider()))->Apply(models);
BENCHMARK_CAPTURE(checker, MassMatrix, CheckMassMatrix({}, {}))->Apply(models);
BENCHMARK_CAPTURE(checker, Der, CheckDer())->Apply(models);
BENCHMARK_CAPTURE(checker, Common, CheckCommon())->Apply(models);
BENCHMARK_CAPTURE(checker, Phasor, CheckPhasor())->Apply(models);
BENCHMARK_CAPTURE(checker, RF, CheckRF())->Apply(models);

} // namespace
