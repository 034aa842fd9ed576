// Settings documents that grow: a text-export list of many presets, and a module that keeps many keys side
// by side. Each case runs at two sizes ten times apart; per_item is the time per preset or key, which should
// stay about the same at both sizes.
//
// peak_MB is the process's peak resident size while the case ran (VmHWM, reset at the start of the case
// through /proc/self/clear_refs) and start_MB its resident size then. Run a case in a process of its own
// (--benchmark_filter) for a peak that no other case's heap leftovers blur.
#include "SettingsBenchRig.h"
#include "settings/ExportOptionsTarn.h"
#include "settings/SettingsTarn.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace scope;
using scope::bench::FillModuleKeys;
using scope::bench::ModuleKeyName;

namespace fs = std::filesystem;

namespace {

// A kB figure of /proc/self/status; 0 when there is none.
double StatusKilobytes(const std::string &field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

class TPeakMemory {
public:
    TPeakMemory() {
        // Freed memory goes back first, so that the peak is this case's.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        Start = StatusKilobytes("VmRSS");
    }
    void Report(benchmark::State &state) const {
        state.counters["peak_MB"] = StatusKilobytes("VmHWM") / 1024;
        state.counters["start_MB"] = Start / 1024;
    }

private:
    double Start = 0;
};

// A folder of the case's own, removed afterwards.
class TBenchFolder {
public:
    TBenchFolder()
        : Path(fs::temp_directory_path() / ("settings_document_bench_" + std::to_string(getpid()))) {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TBenchFolder() { fs::remove_all(Path); }
    std::string File(const std::string &name) const { return (Path / name).string(); }

    const fs::path Path;
};

void PerItem(benchmark::State &state, int64_t items) {
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The default instrument with every key at its default, its settings file in the folder.
std::unique_ptr<TSettingsTarn> DefaultSettings(const TBenchFolder &folder) {
    auto s = std::make_unique<TSettingsTarn>();
    s->SetDefaultCapabilities();
    s->SettingsFileName = folder.File("settings.xml");
    s->LoadSettingsFile();
    return s;
}

TExportArrayOption &TextExports(TSettingsTarn &s) {
    return *static_cast<TExportArrayOption *>(s.Options->GetOption(opDefinedExport));
}

// The default settings with a text-export list of the given number of presets.
std::unique_ptr<TSettingsTarn> PresetSettings(const TBenchFolder &folder, int64_t presets) {
    auto s = DefaultSettings(folder);
    TExportArrayOption &list = TextExports(*s);
    const std::unique_ptr<TExportOption> pattern = std::move(list.List.front());
    list.Clear();
    for (int64_t i = 0; i < presets; ++i) {
        auto preset = std::make_unique<TExportOption>();
        preset->Settings = s.get();
        preset->Assign(*pattern);
        preset->PresetName = "P";
        preset->PresetName += std::to_string(i);
        preset->Units = static_cast<int32_t>(i % 3);
        list.Add(std::move(preset));
    }
    return s;
}

// The settings file of PresetSettings, written.
void WritePresetFile(const TBenchFolder &folder, int64_t presets) {
    if (!PresetSettings(folder, presets)->SaveSettingsFile())
        throw std::runtime_error("the settings file was not written");
}

void CheckPresets(benchmark::State &state, TSettingsTarn &s, int64_t presets) {
    if (TextExports(s).Count() != presets)
        state.SkipWithError("the presets did not load");
}

void BM_PresetsSaveToXML(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = PresetSettings(folder, state.range(0));
    // The first pass creates the elements; the others replace them, as the exit save of a loaded file.
    for (auto _ : state)
        s->WithDocument([&](TXMLSettings &document) { s->SaveToXML(document); });
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsSaveToXML)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PresetsFileText(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = PresetSettings(folder, state.range(0));
    s->WithDocument([&](TXMLSettings &document) { s->SaveToXML(document); });
    for (auto _ : state)
        benchmark::DoNotOptimize(s->WithDocument([](TXMLSettings &document) { return document.FileText(); }));
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsFileText)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The exit save: the settings into the document, the document into the file.
void BM_PresetsSaveSettingsFile(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = PresetSettings(folder, state.range(0));
    for (auto _ : state)
        if (!s->SaveSettingsFile())
            state.SkipWithError("the settings file was not written");
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsSaveSettingsFile)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PresetsExport(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = PresetSettings(folder, state.range(0));
    for (auto _ : state)
        if (!s->ExportSettings(folder.File("presets.st")))
            state.SkipWithError("the settings were not exported");
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsExport)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The start-up load of the file the exit save wrote.
void BM_PresetsLoadSettingsFile(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    WritePresetFile(folder, state.range(0));
    auto s = DefaultSettings(folder);
    for (auto _ : state)
        s->LoadSettingsFile();
    CheckPresets(state, *s, state.range(0));
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsLoadSettingsFile)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PresetsImport(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    WritePresetFile(folder, state.range(0));
    auto s = DefaultSettings(folder);
    for (auto _ : state)
        if (!s->ImportSettings(folder.File("settings.xml")))
            state.SkipWithError("the settings were not imported");
    CheckPresets(state, *s, state.range(0));
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_PresetsImport)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Module keys alternate between int and string values; round changes every value.
bool WriteModuleKey(TSettingsTarn &s, int64_t i, int32_t round) {
    return i % 2 == 0 ? s.WriteModuleInt("parmod", ModuleKeyName(i), static_cast<int32_t>(i) + round)
                      : s.WriteModuleString("parmod", ModuleKeyName(i), std::to_string(round));
}

void WriteModuleKeys(benchmark::State &state, TSettingsTarn &s, int64_t keys, int32_t round) {
    for (int64_t i = 0; i < keys; ++i)
        if (!WriteModuleKey(s, i, round)) {
            state.SkipWithError("a module key was not written");
            return;
        }
}

// Every key new: the module's section grows key by key from nothing.
void BM_ModuleKeysWriteNew(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    std::unique_ptr<TSettingsTarn> s;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        s = DefaultSettings(folder);
        state.ResumeTiming();
        WriteModuleKeys(state, *s, state.range(0), 0);
    }
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_ModuleKeysWriteNew)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ModuleKeysOverwrite(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = DefaultSettings(folder);
    WriteModuleKeys(state, *s, state.range(0), 0);
    int32_t round = 0;
    for (auto _ : state)
        WriteModuleKeys(state, *s, state.range(0), ++round);
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_ModuleKeysOverwrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ModuleKeysRead(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = DefaultSettings(folder);
    WriteModuleKeys(state, *s, state.range(0), 0);
    for (auto _ : state) {
        bool found = true;
        for (int64_t i = 0; i < state.range(0); ++i) {
            int32_t number = 0;
            std::string text;
            found &= i % 2 == 0 ? s->ReadModuleInt("parmod", ModuleKeyName(i), number)
                                : s->ReadModuleString("parmod", ModuleKeyName(i), text);
        }
        if (!found)
            state.SkipWithError("a module key was not read back");
    }
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_ModuleKeysRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ModuleKeysSaveSettingsFile(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    auto s = DefaultSettings(folder);
    FillModuleKeys(*s, state.range(0));
    for (auto _ : state)
        if (!s->SaveSettingsFile())
            state.SkipWithError("the settings file was not written");
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_ModuleKeysSaveSettingsFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ModuleKeysLoadSettingsFile(benchmark::State &state) {
    const TPeakMemory memory;
    const TBenchFolder folder;
    {
        auto writer = DefaultSettings(folder);
        FillModuleKeys(*writer, state.range(0));
        if (!writer->SaveSettingsFile())
            throw std::runtime_error("the settings file was not written");
    }
    auto s = DefaultSettings(folder);
    for (auto _ : state)
        s->LoadSettingsFile();
    int32_t last = -1;
    if (!s->ReadModuleInt("parmod", ModuleKeyName(state.range(0) - 1), last) || last != state.range(0) - 1)
        state.SkipWithError("the module keys did not load");
    PerItem(state, state.range(0));
    memory.Report(state);
}
BENCHMARK(BM_ModuleKeysLoadSettingsFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
