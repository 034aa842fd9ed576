// Module settings written through the settings store, as the module host does for each hcWrite* call.
#include "SettingsBenchRig.h"
#include "settings/SettingsTarn.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace scope;
using scope::bench::FillModuleKeys;
using scope::bench::ModuleKeyName;

namespace {

void BM_WriteModuleInt(benchmark::State &state) {
    TSettingsTarn settings;
    // Keys besides the one written.
    FillModuleKeys(settings, state.range(0));
    int32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.WriteModuleInt("parmod", "stats/count", ++value));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteModuleInt)->Arg(10)->Arg(1000);

void BM_WriteModuleString(benchmark::State &state) {
    TSettingsTarn settings;
    FillModuleKeys(settings, 100);
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.WriteModuleString("parmod", "notes/text", text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteModuleString)->Arg(64)->Arg(65535);

// A key new on every write: the path is created each time.
void BM_WriteNewModuleKey(benchmark::State &state) {
    auto settings = std::make_unique<TSettingsTarn>();
    int64_t n = 0;
    for (auto _ : state) {
        // A fresh store now and then keeps the section at the size of a module's.
        if (n % 1000 == 0) {
            state.PauseTiming();
            settings = std::make_unique<TSettingsTarn>();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(settings->WriteModuleInt("parmod", ModuleKeyName(n++), 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteNewModuleKey);

} // namespace
