/*
 * Finds shared-library modules in a folder, asks each for its names, sort key, kind and stage,
 * sorts them and lists them in the modules box with matching indices. Modules are loaded,
 * attached, detached and unloaded according to each entry's Enabled flag. They are driven by stage
 * on every acquisition and every display pass. Modules call back through the static HostCallback,
 * which forwards to the one registered host under the process-wide recursive lock. Screen state is
 * copied into View only on the GUI thread. Work a module asks for on another thread is queued and
 * run at the next ShowResults or LoadUnloadModules.
 */
#include "modules/ModuleManagerTarn.h"

#include "bus/ObjMasterTarn.h"
#include "modules/ModulesBoxInterface.h"
#include "settings/SettingsTarn.h"
#include "trigger/TriggerArithmetic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace scope {

namespace {

// The program's one module-host lock. It is never destroyed: a module may still call back from a thread of
// its own while the program ends. It also guards the callback target.
std::recursive_mutex &HostLock() {
    // Allocated on the heap and never deleted, so no static destructor runs while module threads
    // may still lock it.
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

// The one host that HostCallback forwards to; under HostLock.
TModuleManagerTarn *CallbackTarget = nullptr;

constexpr int32_t MidLevel = 127;

uint8_t *Cell(intptr_t p) {
    return reinterpret_cast<uint8_t *>(p);
}

// Longest setting text a module may store.
constexpr size_t SettingTextBound = 65536;

// A zero-terminated text from a module, read no further than the bound (a key or name: a host text
// buffer); false when it has no zero within that bound.
bool ModuleText(intptr_t p, std::string &text, size_t bound = MODULE_TEXT_BUFFER_SIZE) {
    if (!p)
        return false;
    const char *s = reinterpret_cast<const char *>(p);
    // strnlen returns the bound when no zero lies within it, so a text of bound-1 characters is
    // the longest accepted.
    const size_t length = strnlen(s, bound);
    if (length == bound)
        return false;
    text.assign(s, length);
    return true;
}

// The answer of a probe text request: up to its zero, at most the buffer less the terminating zero.
std::string ProbeText(const std::array<char, MODULE_TEXT_BUFFER_SIZE> &buffer) {
    // The scan stops before the last byte, so a module that fills the whole buffer without a zero
    // still yields at most size-1 characters.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
}

template <typename T> bool Within(const std::vector<T> &v, int64_t i) {
    // A negative index is rejected before the unsigned comparison, where it would otherwise wrap
    // to a huge value.
    return i >= 0 && static_cast<uint64_t>(i) < v.size();
}

// Ranges, rates and positions come from the driver and the settings file: saturated, never out of range.
int32_t RoundToInt(double x) {
    return RoundSaturated(x);
}

// One module answer during probing, through an integer cell preset to the given value.
int32_t ProbeInt(TAppRequest entry, int32_t code, int32_t preset) {
    // If the module writes nothing, the preset comes back unchanged as the answer.
    uint8_t cell[4];
    ModuleWriteInt32(cell, preset);
    entry(code, 0, 0, reinterpret_cast<intptr_t>(cell), 0, 0);
    return ModuleReadInt32(cell);
}

std::string ProbeName(TAppRequest entry, int32_t code) {
    // The buffer is zeroed so that a module that writes no name yields an empty one. The length
    // cell is passed but not read.
    std::array<char, MODULE_TEXT_BUFFER_SIZE> buffer{};
    uint8_t length[4] = {};
    entry(code, 0, 0, reinterpret_cast<intptr_t>(buffer.data()), reinterpret_cast<intptr_t>(length), 0);
    return ProbeText(buffer);
}

} // namespace

// The constructing thread is taken as the GUI thread. TakeScreenView and InGuiThread compare
// against it.
TModuleManagerTarn::TModuleManagerTarn() : Mutex(HostLock()), GuiThread(std::this_thread::get_id()) {}

TModuleManagerTarn::~TModuleManagerTarn() {
    // Modules are detached before their libraries are released. The target is cleared only if it
    // still points here, so a host registered later keeps its callbacks.
    StopModules();
    FreeModules();
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (CallbackTarget == this)
        CallbackTarget = nullptr;
}

void TModuleManagerTarn::ObjMasterMessage(int32_t Msg, int32_t Param, void *) {
    // Every change of the visual state is followed by a message.
    TakeScreenView();
    switch (Msg) {
    case bmInitialize: {
        if (Box)
            Box->SetModuleEvents([this](int32_t id) { FunctionDeactivate(id); },
                                 [this](int32_t id) { ExtraScreenActivate(id); },
                                 [this](int32_t id) { ExtraScreenDeactivate(id); });
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        // The most recently initialized host becomes the one target of every module callback.
        CallbackTarget = this;
        // One pointer per physical and virtual channel, all null until SetChannelBuffer. A
        // negative total gives an empty list.
        if (Settings())
            ChannelBuffers.assign(static_cast<size_t>(std::max(
                                      Settings()->PhysicalChannelCount + Settings()->VirtualChannelCount, 0)),
                                  nullptr);
        break;
    }
    case bmChannelToggled: {
        // The assignment outlives the channel: a module that has moved on to another channel that is
        // still on keeps running.
        const int32_t module = AssignedModule(VirtualSlot(Param));
        // The module is disabled only if no virtual channel that is still on uses it.
        if (module >= 0 && !FeedsChannelOn(module)) {
            std::lock_guard<std::recursive_mutex> guard(Mutex);
            Modules[static_cast<size_t>(module)].Enabled = false;
        }
        UpdateBoxStates();
        break;
    }
    case bmModuleChannelAssigned: {
        const int32_t slot = VirtualSlot(Param);
        const int32_t module = AssignedModule(slot);
        // Only function modules are enabled here, and they remember which virtual slot they feed.
        // A window module on the slot is left as it is.
        if (module >= 0 && Modules[static_cast<size_t>(module)].Kind == mkFunctionModule) {
            std::lock_guard<std::recursive_mutex> guard(Mutex);
            Modules[static_cast<size_t>(module)].Enabled = true;
            Modules[static_cast<size_t>(module)].ChannelSlot = slot;
        }
        UpdateBoxStates();
        break;
    }
    case bmStartupComplete:
        // The box is filled after sorting, so box item i and module i are the same entry when
        // UpdateBoxStates pairs them by index.
        ScanModules();
        SortModules();
        FillModulesBox();
        UpdateBoxStates();
        break;
    default:
        break;
    }
}

void TModuleManagerTarn::ScanModules() {
    namespace fs = std::filesystem;
    const std::string folder =
        ModulesFolder.empty() ? platform::JoinPath(platform::ProgramFolder(), "modules") : ModulesFolder;
    std::error_code error;
    // Error codes are used instead of exceptions: a folder that cannot be read, or a failed step,
    // ends the scan quietly with whatever was found.
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path &path = it->path();
        // Only regular files ending in .so are probed.
        if (path.extension() != ".so" || !it->is_regular_file(error))
            continue;
        ProbeModule(fs::absolute(path, error).string());
    }
}

void TModuleManagerTarn::ProbeModule(const std::string &path) {
    // The library is held only while probing. LoadUnloadModules loads it again from Path when the
    // module is enabled.
    platform::TLibrary library;
    if (!library.Load(path))
        return;
    auto entry = library.Bind<TAppRequest>(MODULE_ENTRY_NAME);
    if (!entry)
        return;
    try {
        TModuleEntry module;
        module.Path = path;
        module.ShortName = ProbeName(entry, mrProbeShortName);
        module.LongName = ProbeName(entry, mrProbeLongName);
        module.SortKey = ProbeInt(entry, mrProbeSortKey, 0);
        // An unknown kind leaves KindKnown false, and LoadUnloadModules then switches the module
        // off instead of loading it.
        switch (ProbeInt(entry, mrProbeKind, 0)) {
        case mkFunction:
            module.Kind = mkFunctionModule;
            module.KindKnown = true;
            break;
        case mkWindow:
            module.Kind = mkWindowModule;
            module.KindKnown = true;
            break;
        default:
            break;
        }
        module.Stage = ProbeInt(entry, mrProbeStage, 0);
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        Modules.push_back(std::move(module));
    } catch (...) {
        // A module that fails while it is asked about itself is not listed.
    }
}

void TModuleManagerTarn::SortModules() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    const size_t n = Modules.size();
    // Adjacent swaps over n-1 passes order entries by SortKey, then by ShortName. Example:
    // (2,b),(1,z),(1,a) becomes (1,a),(1,z),(2,b).
    for (size_t pass = 1; pass < n; ++pass)
        for (size_t j = n - 1; j >= 1; --j) {
            const TModuleEntry &a = Modules[j], &b = Modules[j - 1];
            if (a.SortKey < b.SortKey || (a.SortKey == b.SortKey && a.ShortName < b.ShortName))
                std::swap(Modules[j], Modules[j - 1]);
        }
}

void TModuleManagerTarn::FillModulesBox() {
    if (!Box)
        return;
    // Items are added in Modules order, which keeps box indices equal to module indices.
    for (const TModuleEntry &m : Modules)
        Box->AddItem(m.Kind, m.ShortName, m.LongName);
    Box->Rebuild();
}

bool TModuleManagerTarn::FeedsChannelOn(int32_t module) const {
    const TSettingsTarn *s = Settings();
    if (!s)
        return false;
    for (size_t j = 0; j < s->VirtualChannels.size(); ++j) {
        // Virtual slot j is channel PhysicalChannelCount+j. With two physical channels, slot 0 is
        // channel 2.
        const int64_t channel = int64_t(s->PhysicalChannelCount) + int64_t(j);
        if (s->VirtualChannels[j] == module && Within(s->ChannelsOn, channel) &&
            s->ChannelsOn[static_cast<size_t>(channel)])
            return true;
    }
    return false;
}

void TModuleManagerTarn::UpdateBoxStates() {
    if (!Box)
        return;
    // Bounded by both counts so that a box with fewer items is never indexed past its end.
    for (int32_t i = 0; i < ModuleCount() && i < Box->ItemCount(); ++i) {
        const TModuleEntry &m = Modules[static_cast<size_t>(i)];
        // A window module shows its Enabled flag. A function module shows whether any channel it
        // feeds is on.
        const bool on = m.Kind == mkWindowModule ? m.Enabled : FeedsChannelOn(i);
        Box->SetItemState(i, on ? IModulesBox::isOn : IModulesBox::isOff);
    }
    Box->UpdateButtons();
}

void TModuleManagerTarn::SetChannelBuffer(int32_t channel, TWaveform *buffer) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Within(ChannelBuffers, channel))
        ChannelBuffers[static_cast<size_t>(channel)] = buffer;
}

void TModuleManagerTarn::SetServedSettings(TDeviceSettings *settings) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    ServedSettings = settings;
}

void TModuleManagerTarn::ForEachByStage(const std::function<void(int32_t)> &serve) const {
    // Stages run in ascending order and, within a stage, by module index. Only enabled, loaded
    // modules with an entry are served.
    for (int32_t stage = msFirst; stage <= msLast; ++stage)
        for (int32_t i = 0; i < ModuleCount(); ++i) {
            const TModuleEntry &m = Modules[static_cast<size_t>(i)];
            if (m.Enabled && m.Loaded && m.Entry && m.Stage == stage)
                serve(i);
        }
}

void TModuleManagerTarn::ProcessAcquisition() {
    // Taken under the lock, called without it: the GUI thread may switch a module off meanwhile, and the
    // modules call back from inside the request.
    std::vector<TAppRequest> entries;
    {
        // Only the entry pointers are copied under the lock. The requests run after it is
        // released.
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        ForEachByStage([&](int32_t i) { entries.push_back(Modules[static_cast<size_t>(i)].Entry); });
    }
    for (TAppRequest entry : entries)
        entry(mrProcessAcquisition, 0, 0, 0, 0, 0);
}

void TModuleManagerTarn::ShowResults() {
    // Calls queued by module callbacks run first, then the view is refreshed, so modules see the
    // current screen.
    RunQueuedCalls();
    TakeScreenView();
    std::vector<int32_t> order;
    {
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        ForEachByStage([&](int32_t i) { order.push_back(i); });
    }
    for (int32_t i : order) {
        const TModuleEntry &m = Modules[static_cast<size_t>(i)];
        if (!m.Enabled || !m.Loaded)
            continue; // switched off by a module shown before it
        if (m.Kind == mkWindowModule) {
            Request(i, mrShowResults);
            continue;
        }
        // The function module fills the row of its channel; without one its answer goes nowhere.
        TVerticalParamsRow scratch{};
        // Without a served row for its slot, the module writes into a zeroed scratch row that is
        // then dropped.
        uint8_t *row = scratch.data();
        {
            std::lock_guard<std::recursive_mutex> guard(Mutex);
            TDeviceSettings *s = Served();
            if (s && Within(s->VerticalParams, m.ChannelSlot))
                row = s->VerticalParams[static_cast<size_t>(m.ChannelSlot)].data();
            // The row is zeroed under the lock before the request, so fields the module leaves
            // alone read as zero.
            std::memset(row, 0, VERTICAL_PARAMS_ROW_SIZE);
        }
        // The request runs without the lock. Callbacks from the module take it themselves.
        Request(i, mrShowResults, 0, reinterpret_cast<intptr_t>(row));
    }
}

void TModuleManagerTarn::LoadUnloadModules() {
    RunQueuedCalls();
    TakeScreenView();
    for (int32_t i = 0; i < ModuleCount(); ++i) {
        TModuleEntry &m = Modules[static_cast<size_t>(i)];
        if (m.Enabled && !m.Loaded) {
            // A module of unknown kind is never loaded, and switching it off also turns off its
            // channels.
            if (!m.KindKnown) {
                SwitchOffModule(i);
            } else {
                auto library = std::make_unique<platform::TLibrary>();
                if (library->Load(m.Path)) {
                    auto entry = library->Bind<TAppRequest>(MODULE_ENTRY_NAME);
                    if (entry) {
                        {
                            // Entry fields are set under the lock because HostCallback reads
                            // Modules from other threads.
                            std::lock_guard<std::recursive_mutex> guard(Mutex);
                            m.Library = std::move(library);
                            m.Entry = entry;
                            m.Loaded = true;
                            // String sizes answered before an earlier unload no longer apply to
                            // the freshly loaded module.
                            m.AnsweredStringSizes.clear();
                        }
                        AttachModule(i);
                    }
                }
            }
        }
        if (!m.Enabled && m.Loaded) {
            // Detaching needs Entry, so it runs before the entry and library are dropped.
            DetachModule(i);
            std::lock_guard<std::recursive_mutex> guard(Mutex);
            m.Loaded = false;
            m.Entry = nullptr;
            m.Library.reset();
        }
    }
}

bool TModuleManagerTarn::LoadUnloadPending() {
    {
        std::lock_guard<std::mutex> guard(QueueMutex);
        if (!Queue.empty())
            return true;
    }
    // Work is pending when calls are queued or when any module's Enabled flag differs from its
    // Loaded flag.
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    for (const TModuleEntry &m : Modules)
        if (m.Enabled != m.Loaded)
            return true;
    return false;
}

void TModuleManagerTarn::Request(int32_t i, int32_t code, int32_t value, intptr_t param1, intptr_t param2) {
    TAppRequest entry = Modules[static_cast<size_t>(i)].Entry;
    // A request to a module with no entry does nothing.
    if (entry)
        entry(code, value, 0, param1, param2, 0);
}

void TModuleManagerTarn::AttachModule(int32_t i) {
    // The module receives its own index as Value and the callback's address. It later calls back
    // with that index as ModuleIndex.
    Request(i, mrAttach, i, reinterpret_cast<intptr_t>(&TModuleManagerTarn::HostCallback));
    Request(i, mrCreate);
    // The cell is preset to 1. A module that writes 0 refuses to start and is switched off, and
    // the next LoadUnloadModules unloads it.
    uint8_t accept[4];
    ModuleWriteInt32(accept, 1);
    Request(i, mrStart, 0, reinterpret_cast<intptr_t>(accept));
    if (ModuleReadInt32(accept) == 0)
        SwitchOffModule(i);
}

void TModuleManagerTarn::DetachModule(int32_t i) {
    Request(i, mrStop);
    Request(i, mrDestroy);
}

void TModuleManagerTarn::StopModules() {
    {
        // The records the buffers point at may be gone with the acquisition thread.
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        // Modules must not be handed buffers or settings after this point.
        std::fill(ChannelBuffers.begin(), ChannelBuffers.end(), nullptr);
        ServedSettings = nullptr;
    }
    // Loaded modules are detached and marked unloaded, but their libraries stay until FreeModules.
    for (int32_t i = 0; i < ModuleCount(); ++i) {
        TModuleEntry &m = Modules[static_cast<size_t>(i)];
        if (!m.Loaded)
            continue;
        DetachModule(i);
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        m.Loaded = false;
        m.Entry = nullptr;
    }
}

void TModuleManagerTarn::FreeModules() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    for (TModuleEntry &m : Modules) {
        m.Loaded = false;
        m.Entry = nullptr;
        m.Library.reset();
    }
}

void TModuleManagerTarn::SwitchOffModule(int32_t i) {
    if (!ValidModule(i))
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        Modules[static_cast<size_t>(i)].Enabled = false;
    }
    // Every virtual channel fed by the module is turned off, so the module is not re-enabled
    // through a channel that is still on.
    if (TSettingsTarn *s = Settings())
        for (size_t j = 0; j < s->VirtualChannels.size(); ++j) {
            const int64_t channel = int64_t(s->PhysicalChannelCount) + int64_t(j);
            if (s->VirtualChannels[j] == i && Within(s->ChannelsOn, channel))
                s->ChannelsOn[static_cast<size_t>(channel)] = 0;
        }
    UpdateBoxStates();
    // Other parts of the program learn of the change through the bus.
    if (ObjMaster())
        ObjMaster()->Broadcast(bmModuleListChanged, 0, nullptr);
}

void TModuleManagerTarn::FunctionDeactivate(int32_t module) {
    SwitchOffModule(module);
}

void TModuleManagerTarn::ExtraScreenActivate(int32_t module) {
    if (!ValidModule(module))
        return;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    // Only the flag is set here. Loading waits for the next LoadUnloadModules.
    Modules[static_cast<size_t>(module)].Enabled = true;
}

void TModuleManagerTarn::ExtraScreenDeactivate(int32_t module) {
    if (!ValidModule(module))
        return;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    Modules[static_cast<size_t>(module)].Enabled = false;
}

int32_t TModuleManagerTarn::VirtualSlot(int32_t channel) const {
    const TSettingsTarn *s = Settings();
    if (!s)
        return -1;
    // Example: with 2 physical and 2 virtual channels, channel 3 gives slot 1, while channels 1
    // and 4 give -1.
    const int64_t slot = int64_t(channel) - s->PhysicalChannelCount;
    return slot >= 0 && slot < s->VirtualChannelCount ? static_cast<int32_t>(slot) : -1;
}

int32_t TModuleManagerTarn::AssignedModule(int32_t slot) const {
    const TSettingsTarn *s = Settings();
    if (!s || !Within(s->VirtualChannels, slot))
        return -1;
    const int32_t module = s->VirtualChannels[static_cast<size_t>(slot)];
    return ValidModule(module) ? module : -1;
}

void TModuleManagerTarn::InGuiThread(std::function<void()> call) {
    // On the GUI thread the call runs at once. From any other thread it is queued, OnCallQueued is
    // signalled, and the call runs at the next RunQueuedCalls.
    if (std::this_thread::get_id() == GuiThread) {
        call();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(QueueMutex);
        Queue.push_back(std::move(call));
    }
    if (OnCallQueued)
        OnCallQueued();
}

void TModuleManagerTarn::RunQueuedCalls() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> guard(QueueMutex);
        // Swapping the queue out lets the calls run without QueueMutex. Calls queued while they
        // run wait for the next round.
        calls.swap(Queue);
    }
    for (auto &call : calls)
        call();
}

void TModuleManagerTarn::MoveCursorsInward() {
    TSettingsTarn *s = Settings();
    if (!s || !ObjMaster())
        return;
    // Each horizontal cursor moves a tenth of the distance toward the other, truncated toward
    // zero. Example: 100 and 0 give 90; then, from the re-read 90 and 0, the second cursor moves
    // to 9.
    int32_t c0 = s->GetHorCursorPos(0), c1 = s->GetHorCursorPos(1);
    int32_t position = c0 - (c0 - c1) / 10;
    ObjMaster()->Broadcast(bmSetHorCursor, 0, &position);
    c0 = s->GetHorCursorPos(0);
    c1 = s->GetHorCursorPos(1);
    position = c1 + (c0 - c1) / 10;
    ObjMaster()->Broadcast(bmSetHorCursor, 1, &position);
}

TDeviceSettings *TModuleManagerTarn::Served() const {
    // Settings set for the record being served take precedence over the settings shown on screen.
    if (ServedSettings)
        return ServedSettings;
    return Settings() ? &Settings()->ShownSettings() : nullptr;
}

TWaveform *TModuleManagerTarn::Buffer(int32_t channel) const {
    return Within(ChannelBuffers, channel) ? ChannelBuffers[static_cast<size_t>(channel)] : nullptr;
}

uint8_t TModuleManagerTarn::HostCallback(int32_t ModuleIndex, int32_t Code, int32_t Value, int32_t,
                                         intptr_t Param1, intptr_t Param2, int32_t) {
    // The lock also guards CallbackTarget. Without a target the answer is 0.
    std::lock_guard<std::recursive_mutex> guard(HostLock());
    TModuleManagerTarn *host = CallbackTarget;
    return host && host->HostRequest(ModuleIndex, Code, Value, Param1, Param2) ? 1 : 0;
}

void TModuleManagerTarn::TakeScreenView() {
    const TSettingsTarn *s = Settings();
    // Only the GUI thread reads the settings here. Other threads keep the last copy.
    if (!s || std::this_thread::get_id() != GuiThread)
        return;
    TModuleScreenView view;
    // With quick view on, the module's screen start is offset by the quick-view start.
    view.DisplayStart = s->DisplayStart + (s->QuickViewOn ? s->QuickViewStart : 0);
    view.DisplayRatio = s->DisplayRatio;
    view.PointsOnScreen = s->PointsOnScreen;
    view.PointsPerDiv = s->PointsPerDiv;
    view.Cursors = s->CursorPositions;
    view.DisplayMode = s->DisplayMode;
    // Colours are capped at the view's capacity, and ColourCount records how many are valid.
    if (s->Options) {
        const TColorList colours = s->Options->GetColorArray(opColorChannels);
        view.ColourCount = std::min(colours.size(), view.Colours.size());
        std::copy_n(colours.begin(), view.ColourCount, view.Colours.begin());
    }
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    View = view;
}

std::pair<int32_t, int32_t> TModuleManagerTarn::ScreenSpan() const {
    // The last sample index comes from channel A's buffer, or else from the served memory size.
    // Without either the span is {0,0}.
    int64_t last = -1;
    if (const TWaveform *a = Buffer(0))
        last = std::min<int64_t>(int64_t(a->Data.size()) - 1, a->Last);
    else if (const TDeviceSettings *d = Served())
        last = int64_t(d->MemorySize) - 1;
    if (last < 0)
        return {0, 0};
    // Example: with 1024 samples and DisplayStart 6541, both start and end clamp to 1023.
    const int64_t start = std::clamp<int64_t>(View.DisplayStart, 0, last);
    const int64_t end = std::clamp<int64_t>(
        int64_t(View.DisplayStart) + RoundToInt(View.PointsOnScreen * View.DisplayRatio), start, last);
    return {int32_t(start), int32_t(end)};
}

bool TModuleManagerTarn::HostRequest(int32_t module, int32_t code, int32_t value, intptr_t param1,
                                     intptr_t param2) {
    // The view is taken before the lock, and only when called on the GUI thread.
    TakeScreenView();
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    try {
        return ValidModule(module) && Serve(module, code, value, param1, param2);
    } catch (...) {
        // An exception while serving a module is answered as a failed request instead of
        // propagating into the module.
        return false;
    }
}

bool TModuleManagerTarn::Serve(int32_t module, int32_t code, int32_t value, intptr_t param1,
                               intptr_t param2) {
    TModuleEntry &m = Modules[static_cast<size_t>(module)];
    TSettingsTarn *s = Settings();
    const TDeviceSettings *d = Served();

    auto putInt = [](intptr_t p, int32_t v) {
        if (!p)
            return false;
        ModuleWriteInt32(Cell(p), v);
        return true;
    };
    auto putFloat = [](intptr_t p, double v) {
        if (!p)
            return false;
        ModuleWriteDouble(Cell(p), v);
        return true;
    };
    auto putBool = [](intptr_t p, bool v) {
        if (!p)
            return false;
        ModuleWriteBool(Cell(p), v);
        return true;
    };
    auto putData = [this](intptr_t p, int32_t channel) {
        // The module receives the address of the buffer's samples, not a copy, and is valid only
        // while the buffer is set.
        TWaveform *w = Buffer(channel);
        if (!p || !w)
            return false;
        ModuleWriteAddress(Cell(p), reinterpret_cast<intptr_t>(w->Data.data()));
        return true;
    };
    auto hasData = [this, putBool](intptr_t p, int32_t channel) {
        const TWaveform *w = Buffer(channel);
        return putBool(p, w && !w->Empty());
    };
    // Millivolts per division of a physical channel in the served settings.
    auto rangeMilliVolts = [s, d](int32_t channel, int32_t &mv) {
        if (!s || !d || !Within(d->Range, channel))
            return false;
        const int32_t row = d->Range[static_cast<size_t>(channel)];
        if (!Within(s->Ranges, row))
            return false;
        // Volts per division times 1000, rounded and saturated.
        mv = RoundToInt(s->Ranges[static_cast<size_t>(row)].VoltsPerDiv * 1000);
        return true;
    };
    auto probeRange = [d, rangeMilliVolts, putInt](intptr_t p, int32_t channel) {
        int32_t mv;
        // The millivolts are scaled by the channel's probe factor and saturated to 32 bits.
        if (!rangeMilliVolts(channel, mv) || !Within(d->ProbeMode, channel))
            return false;
        return putInt(p, Saturate32(int64_t(mv) * ProbeFactor(d->ProbeMode[static_cast<size_t>(channel)])));
    };
    auto ground = [d, putInt](intptr_t p, int32_t channel) {
        if (!d || !Within(d->GroundPosition, channel))
            return false;
        return putInt(p, RoundToInt(d->GroundPosition[static_cast<size_t>(channel)]));
    };
    auto sampleRate = [s, d, putFloat](intptr_t p) {
        // The time base's sample rate is divided by 1000 and written as a double through Param2.
        if (!s || !d || !Within(s->TimeBases, d->TimeBase))
            return false;
        return putFloat(p, s->TimeBases[static_cast<size_t>(d->TimeBase)].SampleRate / 1000);
    };
    // What the screen shows comes from the copy taken in the GUI thread, whatever thread asks.
    const TModuleScreenView &view = View;
    auto colour = [s, &view, putInt](intptr_t p, size_t channel) {
        return s && channel < view.ColourCount && putInt(p, static_cast<int32_t>(view.Colours[channel]));
    };

    std::string key;
    switch (code) {
    case hcGetOwnChannelId:
        // Slot 1 answers channel D, and any other slot answers channel C.
        return putInt(param1, m.ChannelSlot == 1 ? mciChannelD : mciChannelC);
    case hcNop:
        return true;
    case hcSwitchOff:
        // Switching off touches the settings and the box, so it is deferred to the GUI thread.
        InGuiThread([this, module] { SwitchOffModule(module); });
        return true;
    case hcWriteInt:
        // Setting keys are stored under the module's ShortName, so modules with the same short
        // name share them.
        return s && ModuleText(param1, key) && param2 &&
               s->WriteModuleInt(m.ShortName, key, ModuleReadInt32(Cell(param2)));
    case hcWriteBool:
        return s && ModuleText(param1, key) && param2 &&
               s->WriteModuleBool(m.ShortName, key, ModuleReadBool(Cell(param2)));
    case hcWriteString: {
        std::string text;
        // The stored text is bounded by SettingTextBound, not by the key buffer size.
        return s && ModuleText(param1, key) && param2 && ModuleText(param2, text, SettingTextBound) &&
               s->WriteModuleString(m.ShortName, key, text);
    }
    case hcReadInt: {
        int32_t v;
        return s && ModuleText(param1, key) && param2 && s->ReadModuleInt(m.ShortName, key, v) &&
               putInt(param2, v);
    }
    case hcReadBool: {
        bool v;
        return s && ModuleText(param1, key) && param2 && s->ReadModuleBool(m.ShortName, key, v) &&
               putBool(param2, v);
    }
    case hcReadString: {
        std::string v;
        if (!s || !ModuleText(param1, key) || !param2 || !s->ReadModuleString(m.ShortName, key, v))
            return false;
        // The module's buffer holds what it says in Value, or what hcReadStringLength last answered this
        // thread for the key: a load or a write since may have lengthened the value.
        size_t room = v.size() + 1;
        // Example: the length request answered 6 for "hello", and the value later became "hello
        // world". With Value 0, room is 6, so "hello" plus a zero is copied. A positive Value
        // takes precedence over both.
        if (value > 0)
            room = static_cast<size_t>(value);
        else if (auto answered = m.AnsweredStringSizes.find({std::this_thread::get_id(), key});
                 answered != m.AnsweredStringSizes.end())
            room = answered->second;
        const size_t n = std::min(v.size(), room - 1);
        std::memcpy(Cell(param2), v.data(), n);
        Cell(param2)[n] = 0;
        return true;
    }
    case hcReadStringLength: {
        std::string v;
        if (!ModuleText(param1, key) || !param2)
            return false;
        // A missing key is still answered with size 1, an empty string, but the request reports
        // failure.
        const bool found = s && s->ReadModuleString(m.ShortName, key, v);
        const size_t size = found ? v.size() + 1 : 1;
        // Remembered per thread and key for a later hcReadString with no size.
        m.AnsweredStringSizes[{std::this_thread::get_id(), key}] = size;
        putInt(param2, static_cast<int32_t>(size));
        return found;
    }
    case hcGetChannelData:
        return putData(param1, ModuleChannelIndex(value));
    case hcGetOwnChannelData:
        // A window module gets success without anything being written.
        if (m.Kind != mkFunctionModule)
            return true;
        return putData(param1, ModuleChannelIndex(m.ChannelSlot == 1 ? mciChannelD : mciChannelC));
    case hcGetDataA:
        return putData(param1, 0);
    case hcGetDataB:
        return putData(param1, 1);
    case hcGetMidLevel:
    case hcGetMidLevelAlt:
        return putInt(param1, MidLevel);
    case hcGetGroundA:
        return ground(param1, 0);
    case hcGetGroundB:
        return ground(param1, 1);
    case hcMoveCursorsInward:
        InGuiThread([this] { MoveCursorsInward(); });
        return true;
    case hcGetRangeA:
    case hcGetRangeB: {
        int32_t mv;
        return rangeMilliVolts(code == hcGetRangeA ? 0 : 1, mv) && putInt(param1, mv);
    }
    case hcGetMemorySize:
        return d && putInt(param1, d->MemorySize);
    case hcGetFirstSample: {
        const TWaveform *a = Buffer(0);
        return a && putInt(param1, a->First);
    }
    case hcGetScreenStart:
        return s && putInt(param1, ScreenSpan().first);
    case hcGetScreenEnd:
        return s && putInt(param1, ScreenSpan().second);
    case hcReadFloat: {
        double v;
        return s && ModuleText(param1, key) && param2 && s->ReadModuleFloat(m.ShortName, key, v) &&
               putFloat(param2, v);
    }
    case hcWriteFloat:
        return s && ModuleText(param1, key) && param2 &&
               s->WriteModuleFloat(m.ShortName, key, ModuleReadDouble(Cell(param2)));
    case hcGetDataC:
        return putData(param1, 2);
    case hcGetDataD:
        return putData(param1, 3);
    case hcGetSampleRate:
    case hcGetSampleRateAlt:
        // This request and the probe range requests write through Param2.
        return sampleRate(param2);
    case hcGetProbeRangeA:
        return probeRange(param2, 0);
    case hcGetProbeRangeB:
        return probeRange(param2, 1);
    case hcGetCursors: {
        if (!s || !param2)
            return false;
        uint8_t *record = Cell(param2);
        // Vertical cursors are turned from screen positions into sample indices. Example: cursor
        // 10, ratio 16.384 and start 700 give 864.
        for (size_t c = 0; c < 2; ++c)
            ModuleWriteInt32(record + MODULE_CURSORS_VER0_OFFSET + 4 * c,
                             RoundToInt(view.Cursors[c] * view.DisplayRatio + view.DisplayStart));
        ModuleWriteInt32(record + MODULE_CURSORS_HOR0_OFFSET, view.Cursors[2]);
        ModuleWriteInt32(record + MODULE_CURSORS_HOR1_OFFSET, view.Cursors[3]);
        ModuleWriteInt32(record + MODULE_CURSORS_MID_OFFSET, MidLevel);
        return true;
    }
    case hcGetSamplesPerDivision:
        // Points per division on screen times the display ratio, rounded.
        return s && putInt(param2, RoundToInt(view.PointsPerDiv * view.DisplayRatio));
    case hcGetColorA:
    case hcGetColorB:
    case hcGetColorC:
    case hcGetColorD:
        // The colour requests are consecutive codes, so the offset from hcGetColorA is the
        // channel.
        return colour(param1, static_cast<size_t>(code - hcGetColorA));
    case hcGetOwnerHandle:
        return putInt(param1, static_cast<int32_t>(OwnerHandle));
    case hcGetOwnerObject:
        if (!param1)
            return false;
        ModuleWriteAddress(Cell(param1), reinterpret_cast<intptr_t>(OwnerObject));
        return true;
    case hcGetDisplayRatio:
        return s && putFloat(param2, view.DisplayRatio);
    case hcGetDisplayMode:
        if (!s || !param1)
            return false;
        // Display modes 0 to 3 are reported as 1 to 4. Any other mode leaves the cell untouched
        // but still answers true.
        if (view.DisplayMode >= 0 && view.DisplayMode <= 3)
            putInt(param1, view.DisplayMode + 1);
        return true;
    case hcFindModule: {
        std::string name;
        if (!ModuleText(param1, name) || !param2)
            return false;
        TAppRequest found = nullptr;
        // When several loaded modules share the name, the last one in the list is returned.
        for (const TModuleEntry &other : Modules)
            if (other.Enabled && other.Loaded && other.Entry && other.ShortName == name)
                found = other.Entry;
        if (!found)
            return false;
        ModuleWriteAddress(Cell(param2), reinterpret_cast<intptr_t>(found));
        return true;
    }
    case hcHasDataC:
        return hasData(param1, 2);
    case hcHasDataD:
        return hasData(param1, 3);
    case hcGetChannelScale: {
        // Only channels 0 and 1 are served. Volts per level is VoltsPerDiv divided by
        // LevelsPerDiv, and zero levels are rejected.
        if ((value != 0 && value != 1) || !param1 || !s || !d)
            return false;
        int32_t mv;
        if (!rangeMilliVolts(value, mv) || !Within(d->GroundPosition, value) || s->LevelsPerDiv == 0)
            return false;
        const double voltsPerDiv =
            s->Ranges[static_cast<size_t>(d->Range[static_cast<size_t>(value)])].VoltsPerDiv;
        ModuleWriteDouble(Cell(param1) + MODULE_CHANNEL_SCALE_VOLTS_PER_LEVEL_OFFSET,
                          voltsPerDiv / s->LevelsPerDiv);
        ModuleWriteDouble(Cell(param1) + MODULE_CHANNEL_SCALE_GROUND_LEVEL_OFFSET,
                          d->GroundPosition[static_cast<size_t>(value)]);
        return true;
    }
    default:
        // Unknown codes fail.
        return false;
    }
}

} // namespace scope
