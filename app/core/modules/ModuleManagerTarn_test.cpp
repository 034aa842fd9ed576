/*
 * Drives the module host through copies of test module libraries placed in a fresh modules folder,
 * on a bus it shares with the settings, a fake modules box and a bus recorder. Each test writes
 * module doubles with their configured answers, broadcasts start-up, switches modules on through
 * the fake box or a channel assignment, runs load/unload passes and compute and display steps, and
 * checks the result. The doubles append every request they get to requests.log, which Log, Codes
 * and Receivers read back, and they export TestModuleCallHost so that a test can call back exactly
 * as the module would. The fixture builds the host in the test thread, which makes that thread the
 * GUI thread, so std::thread plays the acquisition thread or a module's own thread.
 */
#include "modules/ModuleManagerTarn.h"

#include "bus/ObjMasterTarn.h"
#include "modules/ModulesBoxInterface.h"
#include "settings/SettingsTarn.h"
#include "testkit/BusRecorder.h"
#include "testkit/DamagedLibraries.h"
#include "testkit/TestFolder.h"
#include "testkit/TestModules.h"
#include "testkit/TestSettings.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace scope {

namespace {

namespace fs = std::filesystem;

// Stands in for the modules box: it records the items the host adds and counts rebuilds and button
// updates. The host hands over its three box events through SetModuleEvents, and tests call
// FunctionDeactivate, ExtraActivate and ExtraDeactivate to play a click on a module's button.
class TFakeBox : public IModulesBox {
public:
    struct TItem {
        uint8_t Kind;
        std::string Caption, Hint;
        // Every item starts off; only the host's SetItemState changes it, so a test reads the
        // state the host last set.
        uint8_t State = isOff;
    };
    std::vector<TItem> Items;
    // Counted so that tests can check that start-up rebuilt the box once, even with nothing to
    // list, and updated its buttons at least once.
    int Rebuilds = 0, Updates = 0;
    TModuleOnOff FunctionDeactivate, ExtraActivate, ExtraDeactivate;

    void AddItem(uint8_t kind, const std::string &caption, const std::string &hint) override {
        Items.push_back({kind, caption, hint});
    }
    void Rebuild() override { ++Rebuilds; }
    int32_t ItemCount() const override { return int32_t(Items.size()); }
    // Indexes Items without a bounds check: the host must ask only for ids it has added.
    uint8_t ItemState(int32_t id) const override { return Items[size_t(id)].State; }
    void SetItemState(int32_t id, uint8_t state) override { Items[size_t(id)].State = state; }
    void UpdateButtons() override { ++Updates; }
    void SetModuleEvents(TModuleOnOff f, TModuleOnOff a, TModuleOnOff d) override {
        FunctionDeactivate = f;
        ExtraActivate = a;
        ExtraDeactivate = d;
    }
    // The captions in the order the host added them, which is the sorted list order.
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const TItem &i : Items)
            out.push_back(i.Caption);
        return out;
    }
};

// One parsed line of requests.log: the module's short name, the request code, its value and a 0 or
// 1 the double writes for whether Param1 was set.
struct TLogLine {
    std::string Module;
    int32_t Code, Value, Param1Set;
};

struct THostFixture : ::testing::Test {
    std::string Folder;
    TObjMasterTarn Bus;
    TSettingsTarn Settings;
    TFakeBox Box;
    // The bus traffic with the thread it came in; plays the screen's part for the cursor message.
    TBusRecorder Watcher;
    // Built as a member, before SetUp, in the test thread; the host takes its constructing thread
    // as the GUI thread, so calls from the test body count as GUI calls and calls from a spawned
    // std::thread do not.
    std::unique_ptr<TModuleManagerTarn> Host = std::make_unique<TModuleManagerTarn>();
    TAcquiredData Waves;

    void SetUp() override {
        Folder = FreshTestFolder().string();
        fs::create_directories(Folder + "/modules");

        Settings.SetDefaultCapabilities();
        // Two virtual channels, C and D; in ChannelsOn they sit at indices 2 and 3, which is why
        // Assign switches on index 2 + slot.
        Settings.VirtualChannelCount = 2;
        Settings.TimeBases = {{1e6, 1e6, 0, 100}, {5e7, 1e8, 0, 101}};
        Settings.Ranges = {{0.1, 1}, {0.5, 2}, {2, 3}};
        // All three settings copies get the same memory size and two vertical rows, so whichever
        // copy the host serves agrees with the 1024-sample buffers below.
        for (TDeviceSettings *d :
             {&Settings.RequestedSettings(), &Settings.AcquisitionSettings(), &Settings.ShownSettings()}) {
            d->MemorySize = 1024;
            Settings.BringWithinCapabilities(*d);
            d->VerticalParams.assign(2, TVerticalParamsRow{});
        }
        // Every channel starts off; a test switches a virtual channel on when it assigns a module
        // to it.
        Settings.ChannelsOn.assign(size_t(Settings.ChannelCount), 0);
        // -1 in a slot means no module is assigned to that virtual channel.
        Settings.VirtualChannels = {-1, -1};
        Settings.DisplayRatio = 1;

        Host->ModulesFolder = Folder + "/modules";
        Host->SetModulesBox(&Box);
        // The recorder keeps the int data of bmSetHorCursor, and the handler writes the position
        // into Settings as the screen would; without it a cursor move the host broadcasts would
        // not show in later reads.
        Watcher.IntData = {bmSetHorCursor};
        Watcher.OnMessage = [this](int32_t Msg, int32_t Param, void *Data) {
            if (Msg == bmSetHorCursor)
                Settings.SetHorCursorPos(Param, *static_cast<int32_t *>(Data));
        };
        // Host and Watcher join the bus before bmInitialize, so both see the initialise message.
        JoinBus(Bus, Settings, {Host.get(), &Watcher});
        Bus.Broadcast(bmInitialize, 0, nullptr);

        // Four buffers, A to D, indexed by the channel index of the full list; slots C and D are
        // Waves[2] and Waves[3].
        Waves.assign(4, TWaveform{});
        for (size_t i = 0; i < Waves.size(); ++i) {
            Waves[i].Data.assign(1024, 0);
            Host->SetChannelBuffer(int32_t(i), &Waves[i]);
        }
    }

    // Waves is declared after Host and so would be destroyed first; resetting the host here stops
    // and frees any module still on while the buffers it was handed still exist.
    void TearDown() override { Host.reset(); }

    // A copy of a module double under modules/, with its answers.
    std::string AddModule(const std::string &file, const std::string &kind, const std::string &config) {
        return AddTestModule(Folder, file, kind, config);
    }

    // The start-up broadcast: after it the tests expect the scan, sort and box fill done.
    void Start() { Bus.Broadcast(bmStartupComplete, 0, nullptr); }

    // The one module "Fun", a function module feeding channel D, listed and loaded; its path.
    std::string LoadedFunctionModule() {
        const std::string path = AddModule("fun", "function", "short=Fun\n");
        Start();
        Assign("Fun", 1);
        Host->LoadUnloadModules();
        return path;
    }

    int32_t IndexOf(const std::string &shortName) const { return ModuleIndex(*Host, shortName); }

    // Drops a function module onto a virtual channel, as the channel controller does.
    void Assign(const std::string &shortName, int32_t slot) {
        Settings.ChannelsOn[size_t(2 + slot)] = 1;
        Settings.VirtualChannels[size_t(slot)] = IndexOf(shortName);
        // The broadcast's parameter is the channel index of the full list, 2 for C and 3 for D.
        Bus.Broadcast(bmModuleChannelAssigned, 2 + slot, nullptr);
    }

    std::vector<TLogLine> Log() const {
        std::vector<TLogLine> out;
        std::ifstream in(Folder + "/modules/requests.log");
        std::string line;
        while (std::getline(in, line)) {
            // The three numbers from the right: a short name may be empty or hold spaces.
            size_t cut = line.size();
            // Walks back over three space-separated fields from the end: for the line " 2 0 1" of
            // a module with an empty short name, the cuts fall at 4, 2 and 0, leaving the module
            // "" and the fields 2, 0, 1. The cut == 0 test stops cut - 1 from wrapping around.
            for (int field = 0; field < 3 && cut != std::string::npos; ++field)
                cut = cut == 0 ? std::string::npos : line.rfind(' ', cut - 1);
            TLogLine l;
            // A line with fewer than three fields, or fields that are no numbers, is dropped
            // rather than read as zeros.
            if (cut != std::string::npos &&
                std::istringstream(line.substr(cut)) >> l.Code >> l.Value >> l.Param1Set) {
                l.Module = line.substr(0, cut);
                out.push_back(l);
            }
        }
        return out;
    }
    std::vector<int32_t> Codes(const std::string &module) const {
        std::vector<int32_t> out;
        for (const TLogLine &l : Log())
            if (l.Module == module)
                out.push_back(l.Code);
        return out;
    }
    // Which modules got a request, in order.
    std::vector<std::string> Receivers(int32_t code) const {
        std::vector<std::string> out;
        for (const TLogLine &l : Log())
            if (l.Code == code)
                out.push_back(l.Module);
        return out;
    }
    // Later requests start a fresh log, so a test compares only what followed this call.
    void ClearLog() { fs::remove(Folder + "/modules/requests.log"); }

    static bool IsLoaded(const std::string &path) {
        // With RTLD_NOLOAD, dlopen returns a handle only when the library is already mapped and
        // maps nothing new; dlclose drops the reference the check took, leaving the count as it
        // was.
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
    // A callback made by the module itself, through the callback and index it was attached with.
    static uint8_t ModuleCalls(const std::string &path, int32_t code, int32_t value, intptr_t p1,
                               intptr_t p2) {
        // Looks up the module already mapped by the host; calling through TestModuleCallHost makes
        // the callback carry the module index and callback the host attached it with, as a real
        // module's own call would.
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            ADD_FAILURE() << "module not loaded: " << path;
        // Returns 0 after recording the failure rather than calling through a null handle.
        if (!h)
            return 0;
        auto call = reinterpret_cast<uint8_t (*)(int32_t, int32_t, intptr_t, intptr_t)>(
            dlsym(h, "TestModuleCallHost"));
        const uint8_t result = call(code, value, p1, p2);
        dlclose(h);
        return result;
    }
};

// The requests probing sends each library, in this order; no attach among them, since a probed
// library is freed again.
const std::vector<int32_t> ProbeSequence = {mrProbeShortName, mrProbeLongName, mrProbeSortKey, mrProbeKind,
                                            mrProbeStage};

// Two modules probed at start-up: fields taken from the probe answers, neither enabled nor loaded,
// both libraries freed, and one box item each in sort order (sort 2 lists Fun before Win's 3).
TEST_F(THostFixture, ProbingAsksEachLibraryOnceAndFreesIt) {
    const std::string win = AddModule("win", "window", "short=Win\nlong=A window\nsort=3\nstage=1\n");
    const std::string fun = AddModule("fun", "function", "short=Fun\nlong=A function\nsort=2\n");
    Start();

    ASSERT_EQ(Host->ModuleCount(), 2);
    const TModuleEntry &f = Host->Module(0), &w = Host->Module(1);
    EXPECT_EQ(f.ShortName, "Fun");
    EXPECT_EQ(f.LongName, "A function");
    EXPECT_EQ(f.SortKey, 2);
    EXPECT_EQ(f.Kind, TModuleManagerTarn::mkFunctionModule);
    // The double for Fun writes no stage line, so this checks the default the host keeps.
    EXPECT_EQ(f.Stage, 0) << "a module that writes no stage has stage 0";
    EXPECT_EQ(f.Path, fun);
    EXPECT_EQ(w.Kind, TModuleManagerTarn::mkWindowModule);
    EXPECT_EQ(w.Stage, 1);
    for (const TModuleEntry *m : {&f, &w}) {
        EXPECT_FALSE(m->Enabled);
        EXPECT_FALSE(m->Loaded);
    }
    // Each library got the probe requests exactly once and nothing else.
    EXPECT_EQ(Codes("Win"), ProbeSequence);
    EXPECT_EQ(Codes("Fun"), ProbeSequence);
    EXPECT_FALSE(IsLoaded(win));
    EXPECT_FALSE(IsLoaded(fun));

    ASSERT_EQ(Box.Items.size(), 2u);
    EXPECT_EQ(Box.Items[0].Kind, IModulesBox::ikFunction);
    EXPECT_EQ(Box.Items[0].Caption, "Fun");
    EXPECT_EQ(Box.Items[0].Hint, "A function");
    EXPECT_EQ(Box.Items[1].Kind, IModulesBox::ikWindow);
    // One rebuild after filling the box, whatever the item count.
    EXPECT_EQ(Box.Rebuilds, 1);
    EXPECT_GE(Box.Updates, 1);
}

TEST_F(THostFixture, FilesThatAreNoUsableModulesAreLeftOut) {
    AddModule("good", "window", "short=Good\n");
    AddModule("throws", "window", "short=Throws\nthrow=7\n");
    std::ofstream(Folder + "/modules/text.so") << "not a library";
    fs::create_directories(Folder + "/modules/folder.so");
    fs::copy_file(TestModulesFolder() + "/testwindowmodule.so", Folder + "/modules/other.dll");
    // A library without the entry point.
    fs::copy_file(std::string(PROGRAM_FOLDER) + "/pellusb.so", Folder + "/modules/noentry.so");
    Start();

    ASSERT_EQ(Host->ModuleCount(), 1);
    EXPECT_EQ(Host->Module(0).ShortName, "Good");
    EXPECT_EQ(Box.Captions(), std::vector<std::string>{"Good"});
    // The library that threw during probing is still freed afterwards.
    EXPECT_FALSE(IsLoaded(Folder + "/modules/throws.so"));
}

// Copies of the analysis module as an interrupted copy leaves them: none reaches the loader, the others show.
TEST_F(THostFixture, DamagedModuleFilesAreLeftOut) {
    AddModule("good", "window", "short=Good\n");
    AddModule("fun", "function", "short=Fun\nsort=2\n");
    // Every damaged copy sits beside two whole modules; the box must list the two in sort order
    // and no damaged file may stay mapped.
    const auto damaged = DamagedCopies(std::string(PROGRAM_FOLDER) + "/modules/parmod.so");
    for (const TDamagedLibrary &d : damaged)
        WriteBytes(Folder + "/modules/" + d.Name + ".so", d.Bytes);
    Start();

    EXPECT_EQ(Box.Captions(), (std::vector<std::string>{"Fun", "Good"}));
    for (const TDamagedLibrary &d : damaged)
        EXPECT_FALSE(IsLoaded(Folder + "/modules/" + d.Name + ".so")) << d.Name;
}

// A module listed at the start whose file is damaged before it is switched on stays unloaded, and loads
// once the file is whole again.
TEST_F(THostFixture, ModuleDamagedAfterTheScanIsNotLoaded) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    ClearLog();
    const int32_t i = IndexOf("Win");
    ASSERT_EQ(i, 0);
    // Kept so that the whole file can be written back once every damaged copy has been tried.
    const std::string whole = damaged::ReadAll(path);
    // Switched on before the damage, so each following pass tries to load the damaged file.
    Box.ExtraActivate(i);
    for (const TDamagedLibrary &d : DamagedCopies(path)) {
        // Removed first so that the damaged bytes land in a new file, not in the inode the host
        // may have mapped before.
        fs::remove(path); // a new file, as a copy makes it
        WriteBytes(path, d.Bytes);
        Host->LoadUnloadModules();
        EXPECT_FALSE(Host->Module(i).Loaded) << d.Name;
    }
    // A damaged file never got as far as a request, not even attach.
    EXPECT_TRUE(Log().empty());

    fs::remove(path);
    WriteBytes(path, whole);
    Host->LoadUnloadModules();
    EXPECT_TRUE(Host->Module(i).Loaded);
    // The same entry, still switched on, loads on the first pass after the file is whole again,
    // with the usual attach, create, start order.
    EXPECT_EQ(Codes("Win"), (std::vector<int32_t>{mrAttach, mrCreate, mrStart}));
}

// A missing modules folder is no error: the box is still rebuilt, empty.
TEST_F(THostFixture, NoModulesFolderGivesAnEmptyBox) {
    fs::remove_all(Folder + "/modules");
    Start();
    EXPECT_EQ(Host->ModuleCount(), 0);
    EXPECT_TRUE(Box.Items.empty());
    EXPECT_EQ(Box.Rebuilds, 1);
}

// The double fills its short name past the host's text buffer; the host keeps
// MODULE_TEXT_BUFFER_SIZE - 1 characters, one byte short of the buffer, which leaves room for the
// terminator.
TEST_F(THostFixture, ProbeTextsAreTakenWithinTheBuffer) {
    AddModule("long", "window", "fillshort=1\n");
    Start();
    ASSERT_EQ(Host->ModuleCount(), 1);
    EXPECT_EQ(Host->Module(0).ShortName, std::string(MODULE_TEXT_BUFFER_SIZE - 1, 'x'));
}

// Equal keys fall back to byte order of the short names, where upper case comes before lower case:
// with key 5, Alpha, Zeta, alpha, beta; key -2 first and key 9 last.
TEST_F(THostFixture, SortsByKeyThenByNameInCharacterOrder) {
    AddModule("m1", "window", "short=beta\nsort=5\n");
    AddModule("m2", "window", "short=Zeta\nsort=5\n");
    AddModule("m3", "function", "short=alpha\nsort=5\n");
    AddModule("m4", "window", "short=last\nsort=9\n");
    AddModule("m5", "function", "short=first\nsort=-2\n");
    AddModule("m6", "window", "short=Alpha\nsort=5\n");
    Start();
    EXPECT_EQ(Box.Captions(), (std::vector<std::string>{"first", "Alpha", "Zeta", "alpha", "beta", "last"}));
}

// A window module's lifetime: the click only enables it, the next load/unload pass attaches,
// creates and starts it, and after ExtraDeactivate the next pass stops, destroys and frees it. The
// second module, never clicked, gets nothing.
TEST_F(THostFixture, WindowModuleIsAttachedWhileSwitchedOn) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    AddModule("other", "window", "short=Other\nsort=20\n");
    Start();
    ClearLog();
    const int32_t i = IndexOf("Win");
    ASSERT_EQ(i, 0);

    Box.ExtraActivate(i);
    EXPECT_TRUE(Host->Module(i).Enabled);
    EXPECT_FALSE(IsLoaded(path)) << "loaded on the next pass, not at the click";
    Host->LoadUnloadModules();
    EXPECT_TRUE(Host->Module(i).Loaded);
    EXPECT_TRUE(IsLoaded(path));
    Host->UpdateBoxStates();
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOn);
    // UpdateBoxStates sets each item from its module's state, so the unclicked module shows off.
    EXPECT_EQ(Box.Items[1].State, IModulesBox::isOff);

    // A pass with nothing to change sends no request; the expected code list below would show any
    // extra one.
    Host->LoadUnloadModules(); // nothing more to do
    Host->ProcessAcquisition();
    Host->ShowResults();
    Box.ExtraDeactivate(i);
    Host->LoadUnloadModules();

    EXPECT_EQ(Codes("Win"), (std::vector<int32_t>{mrAttach, mrCreate, mrStart, mrProcessAcquisition,
                                                  mrShowResults, mrStop, mrDestroy}));
    // The attach request's Value is the module's index in the list, the same index its callbacks
    // must carry.
    EXPECT_EQ(Log()[0].Value, i) << "attached with its module index";
    EXPECT_EQ(Log()[0].Param1Set, 1) << "and the callback";
    EXPECT_EQ(Log()[4].Param1Set, 0) << "a window module is shown without arguments";
    EXPECT_TRUE(Codes("Other").empty());
    EXPECT_FALSE(Host->Module(i).Loaded);
    EXPECT_FALSE(IsLoaded(path));
}

// The double refuses its start request; within the same pass the host stops and destroys it, frees
// it, disables it, switches its channel C off, sets its button off and announces the list change
// once.
TEST_F(THostFixture, RefusedStartIsUndoneWithinOnePass) {
    const std::string path = AddModule("fun", "function", "short=Fun\nrefuse=1\n");
    Start();
    ClearLog();
    Assign("Fun", 0);
    EXPECT_TRUE(Host->Module(0).Enabled);
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOn);

    Host->LoadUnloadModules();

    EXPECT_EQ(Codes("Fun"), (std::vector<int32_t>{mrAttach, mrCreate, mrStart, mrStop, mrDestroy}));
    EXPECT_FALSE(Host->Module(0).Enabled);
    EXPECT_FALSE(Host->Module(0).Loaded);
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_EQ(Settings.ChannelsOn[2], 0) << "its channel is switched off";
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOff);
    EXPECT_EQ(Watcher.Of(bmModuleListChanged).size(), 1u);
}

// Modules with stages -1, 0 and 1 are served in that order, and within a stage in list order
// (normal1 with sort 3 before normal2 with sort 5), for both compute and display. A stage-7 module
// loads but is skipped, and "off" was never switched on.
TEST_F(THostFixture, ModulesAreServedStageByStageInListOrder) {
    AddModule("a", "window", "short=late\nsort=1\nstage=1\n");
    AddModule("b", "window", "short=early\nsort=2\nstage=-1\n");
    AddModule("c", "window", "short=normal1\nsort=3\n");
    AddModule("d", "window", "short=odd\nsort=4\nstage=7\n");
    AddModule("e", "function", "short=normal2\nsort=5\nstage=0\n");
    AddModule("f", "window", "short=off\nsort=6\nstage=-1\n");
    Start();
    for (const char *name : {"late", "early", "normal1", "odd"})
        Box.ExtraActivate(IndexOf(name));
    Assign("normal2", 1);
    Host->LoadUnloadModules();
    ClearLog();

    Host->ProcessAcquisition();
    Host->ShowResults();

    const std::vector<std::string> order = {"early", "normal1", "normal2", "late"};
    EXPECT_EQ(Receivers(mrProcessAcquisition), order);
    EXPECT_EQ(Receivers(mrShowResults), order);
    EXPECT_TRUE(Host->Module(IndexOf("odd")).Loaded)
        << "a module of no known stage is attached, never served";
}

// The double writes into its own channel C, from channel A, values the test expects to be 255
// minus A's sample, and leaves D untouched. The display step fills the module's vertical-parameter
// row from the served copy: range index 2 and channel A's ground position 100.
TEST_F(THostFixture, FunctionModuleFillsItsChannelAndItsRow) {
    AddModule("fun", "function", "short=Fun\n");
    Start();
    Assign("Fun", 0);
    Host->LoadUnloadModules();
    TDeviceSettings &acquired = Settings.AcquisitionSettings();
    acquired.Range = {2, 0};
    acquired.GroundPosition = {100, 50};
    // The acquisition copy is served so that the row written is acquired.VerticalParams[0], which
    // the checks below read.
    Host->SetServedSettings(&acquired);
    for (size_t i = 0; i < 1024; ++i)
        Waves[0].Data[i] = uint8_t(i * 7);

    Host->ProcessAcquisition();
    Host->ShowResults();

    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(Waves[2].Data[i], uint8_t(255 - uint8_t(i * 7))) << i;
    EXPECT_TRUE(std::all_of(Waves[3].Data.begin(), Waves[3].Data.end(), [](uint8_t v) { return v == 0; }));
    const uint8_t *row = acquired.VerticalParams[0].data();
    EXPECT_DOUBLE_EQ(VerticalParamsVoltsPerLevel(row), 2.0 / 32);
    EXPECT_DOUBLE_EQ(VerticalParamsGroundLevel(row), 100);
    EXPECT_EQ(Log().back().Param1Set, 1);

    // The row is zeroed before each display request: a module that cannot fill it leaves zeros.
    acquired.Range = {99, 0};
    Host->ShowResults();
    EXPECT_EQ(acquired.VerticalParams[0], TVerticalParamsRow{});
}

// Two ways to switch a function module off: its channel's button (channel D, index 3) and its
// button in the box. Either disables it at once, sets its item off and leaves it mapped until the
// next load/unload pass frees it.
TEST_F(THostFixture, ChannelOffAndBoxButtonSwitchTheFunctionModuleOff) {
    const std::string path = AddModule("fun", "function", "short=Fun\n");
    Start();

    // The channel button switches the channel off.
    Assign("Fun", 1);
    Host->LoadUnloadModules();
    ASSERT_TRUE(Host->Module(0).Loaded);
    // The channel controller switches the channel off first and then announces it, so the host
    // sees D off when the message comes.
    Settings.ChannelsOn[3] = 0;
    Bus.Broadcast(bmChannelToggled, 3, nullptr);
    EXPECT_FALSE(Host->Module(0).Enabled);
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOff);
    EXPECT_TRUE(IsLoaded(path)) << "freed on the next pass";
    Host->LoadUnloadModules();
    EXPECT_FALSE(IsLoaded(path));

    // The module's button in the box.
    Assign("Fun", 0);
    Host->LoadUnloadModules();
    Box.FunctionDeactivate(0);
    EXPECT_FALSE(Host->Module(0).Enabled);
    EXPECT_EQ(Settings.ChannelsOn[2], 0);
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOff);
    // One list-change message counts only this second switch-off; the recorder read
    // Of(bmModuleListChanged) only now.
    EXPECT_EQ(Watcher.Of(bmModuleListChanged).size(), 1u);
    Host->LoadUnloadModules();
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_EQ(Codes("Fun"), (std::vector<int32_t>{2, 3, 7, 8, 18, 11, 12, 13, 14, 15, 11, 12, 13, 14, 15}));
}

// Fun was on C, C went off and it was freed; then it is assigned to D while C's slot still names
// it. A toggle message for C, which is off, must leave the module running, since the channel it
// feeds now is on.
TEST_F(THostFixture, ClickOnAnOffChannelLeavesTheModuleThatMovedOnRunning) {
    const std::string path = AddModule("fun", "function", "short=Fun\n");
    Start();
    Assign("Fun", 0);
    Host->LoadUnloadModules();
    Settings.ChannelsOn[2] = 0;
    Bus.Broadcast(bmChannelToggled, 2, nullptr);
    Host->LoadUnloadModules();
    ASSERT_FALSE(Host->Module(0).Loaded);

    // Now on D; C still names it, and a click on C (which is off) must not stop it.
    Assign("Fun", 1);
    Host->LoadUnloadModules();
    ASSERT_EQ(Settings.VirtualChannels[0], 0);
    Bus.Broadcast(bmChannelToggled, 2, nullptr);
    EXPECT_TRUE(Host->Module(0).Enabled);
    Host->LoadUnloadModules();
    EXPECT_TRUE(IsLoaded(path));
    EXPECT_EQ(Box.Items[0].State, IModulesBox::isOn);
    uint8_t cell[4] = {};
    ASSERT_EQ(ModuleCalls(path, hcGetOwnChannelId, 0, intptr_t(cell), 0), 1);
    // 400 is the id answered for slot D, so the module's own channel moved to D.
    EXPECT_EQ(ModuleReadInt32(cell), 400);
}

// Indices no module has, channels that are no virtual channel, and a window module dropped onto a
// channel all leave every module disabled, broadcast nothing and answer callbacks false with the
// cell unchanged.
TEST_F(THostFixture, UnknownIndicesChangeNothing) {
    AddModule("fun", "function", "short=Fun\n");
    AddModule("win", "window", "short=Win\nsort=20\n");
    AddModule("what", "window", "short=What\nkind=5\nsort=30\n");
    Start();
    const size_t busBefore = Watcher.Log.size();

    Box.ExtraActivate(7);
    Box.ExtraActivate(-1);
    Box.FunctionDeactivate(3);
    Settings.VirtualChannels = {9, -1};
    Settings.ChannelsOn[2] = 1;
    // Slot C names module 9, which does not exist, so assignment and toggle change nothing.
    Bus.Broadcast(bmModuleChannelAssigned, 2, nullptr);
    Bus.Broadcast(bmChannelToggled, 2, nullptr);
    Bus.Broadcast(bmChannelToggled, 17, nullptr);
    // A window module dropped onto a channel is not a function module.
    Settings.VirtualChannels = {IndexOf("Win"), -1};
    Bus.Broadcast(bmModuleChannelAssigned, 2, nullptr);
    Bus.Broadcast(bmModuleChannelAssigned, 40, nullptr);
    for (int32_t i = 0; i < Host->ModuleCount(); ++i)
        EXPECT_FALSE(Host->Module(i).Enabled) << i;
    // The five are the broadcasts of the two assignment blocks above; the host added none of its
    // own.
    EXPECT_EQ(Watcher.Log.size(), busBefore + 5) << "only the test's own broadcasts";

    uint8_t cell[4] = {9, 9, 9, 9};
    EXPECT_FALSE(Host->HostRequest(3, hcGetMidLevel, 0, intptr_t(cell), 0));
    EXPECT_FALSE(Host->HostRequest(-1, hcGetMidLevel, 0, intptr_t(cell), 0));
    // The static callback with an index past the list also answers false.
    EXPECT_FALSE(TModuleManagerTarn::HostCallback(5, hcGetMidLevel, 0, 0, intptr_t(cell), 0, 0));
    EXPECT_EQ(ModuleReadInt32(cell), 0x09090909);

    // A module that named no kind is listed but never loaded.
    ASSERT_EQ(Box.Captions().back(), "What");
    ClearLog();
    Box.ExtraActivate(IndexOf("What"));
    Host->LoadUnloadModules();
    // Switching it on and running a pass sends it no request, not even attach, and leaves it
    // disabled.
    EXPECT_TRUE(Codes("What").empty());
    EXPECT_FALSE(Host->Module(IndexOf("What")).Enabled);
}

// The answer cell of a callback, prefilled so that an untouched cell shows.
struct TCallRow {
    int32_t Code, Value;
    int Slot; // 1 or 2: the parameter that carries the cell
    enum { Int, Float, Bool, Addr, Untouched } Type;
    double Expected;
    bool Result;
};

// Every callback code with a function module on D and a window module listed: each answer must
// land in its own slot, have its width and leave the other slot's buffer untouched.
TEST_F(THostFixture, EveryCallbackAnswersInItsSlot) {
    const std::string path = AddModule("fun", "function", "short=Fun\n");
    AddModule("win", "window", "short=Win\nsort=20\n");
    Start();
    Assign("Fun", 1);
    Host->LoadUnloadModules();
    ASSERT_TRUE(Host->Module(0).Loaded);

    // The served copy differs from the shown one, so the answers show which one they read.
    TDeviceSettings &d = Settings.AcquisitionSettings();
    d.MemorySize = 2048;
    d.TimeBase = 1;
    d.Range = {1, 2};
    d.ProbeMode = {1, 3};
    d.GroundPosition = {100.5, 130.6};
    Host->SetServedSettings(&d);
    Waves[0].Data.assign(2048, 0);
    // First and Last of A bound the screen answers: start 100 + 50 of the quick view = 150, end
    // 150 + 500 points × 2.5 = 1400, cut to Last 1300.
    Waves[0].First = 5;
    Waves[0].Last = 1300;
    Waves[2].First = 0;
    Waves[2].Last = 10;
    Settings.PointsOnScreen = 500;
    Settings.DisplayStart = 100;
    Settings.DisplayRatio = 2.5;
    Settings.QuickViewOn = true;
    Settings.QuickViewStart = 50;
    // With the zoom on the display start is already the zoom window's first sample.
    Settings.ZoomOn = true;
    Settings.ZoomStart = 100;
    Settings.DisplayMode = 2;
    Host->OwnerHandle = 0x1234;
    int ownerForm = 0;
    Host->OwnerObject = &ownerForm;
    // Options give a colour for every channel, so each colour answer has a value to compare with.
    Settings.Options = std::make_unique<TOptions>(&Settings); // colours for every channel
    const TColorList colours = Settings.Options->GetColorArray(opColorChannels);
    ASSERT_GE(colours.size(), 4u);
    void *entry = nullptr;
    {
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        entry = dlsym(h, "AppRequest");
        dlclose(h);
    }
    auto addr = [](const void *p) { return double(reinterpret_cast<intptr_t>(p)); };

    // Channel data by id: 200, 300 and 400 name B, C and D; any other value, 999 here, gives A.
    // Ground 100.5 becomes 100 and 130.6 becomes 131; ranges 0.5 V and 2 V answer 500 and 2000;
    // display mode 2 answers 3.
    const std::vector<TCallRow> rows = {
        {0, 0, 1, TCallRow::Untouched, 0, false},
        {hcGetOwnChannelId, 0, 1, TCallRow::Int, 400, true},
        {hcNop, 0, 1, TCallRow::Untouched, 0, true},
        {7, 0, 1, TCallRow::Untouched, 0, false},
        {hcGetChannelData, 200, 1, TCallRow::Addr, addr(Waves[1].Data.data()), true},
        {hcGetChannelData, 300, 1, TCallRow::Addr, addr(Waves[2].Data.data()), true},
        {hcGetChannelData, 400, 1, TCallRow::Addr, addr(Waves[3].Data.data()), true},
        {hcGetChannelData, 999, 1, TCallRow::Addr, addr(Waves[0].Data.data()), true},
        {hcGetOwnChannelData, 0, 1, TCallRow::Addr, addr(Waves[3].Data.data()), true},
        {hcGetDataA, 0, 1, TCallRow::Addr, addr(Waves[0].Data.data()), true},
        {hcGetDataB, 0, 1, TCallRow::Addr, addr(Waves[1].Data.data()), true},
        {hcGetMidLevel, 0, 1, TCallRow::Int, 127, true},
        {17, 0, 1, TCallRow::Untouched, 0, false},
        {hcGetGroundA, 0, 1, TCallRow::Int, 100, true}, // halves to even
        {hcGetGroundB, 0, 1, TCallRow::Int, 131, true},
        {hcGetMidLevelAlt, 0, 1, TCallRow::Int, 127, true},
        {hcGetRangeA, 0, 1, TCallRow::Int, 500, true},
        {hcGetRangeB, 0, 1, TCallRow::Int, 2000, true},
        {hcGetMemorySize, 0, 1, TCallRow::Int, 2048, true},
        {hcGetFirstSample, 0, 1, TCallRow::Int, 5, true},
        {hcGetScreenStart, 0, 1, TCallRow::Int, 150, true},
        {hcGetScreenEnd, 0, 1, TCallRow::Int, 1300, true}, // 1250 + 150, at most Last of A
        {30, 0, 1, TCallRow::Untouched, 0, false},
        {hcGetDataC, 0, 1, TCallRow::Addr, addr(Waves[2].Data.data()), true},
        {hcGetDataD, 0, 1, TCallRow::Addr, addr(Waves[3].Data.data()), true},
        {hcGetSampleRateAlt, 0, 2, TCallRow::Float, 50000, true},
        {hcGetProbeRangeA, 0, 2, TCallRow::Int, 5000, true},
        {hcGetProbeRangeB, 0, 2, TCallRow::Int, 2000000, true},
        {37, 0, 1, TCallRow::Untouched, 0, false},
        {hcGetSamplesPerDivision, 0, 2, TCallRow::Int, 125, true},
        {hcGetColorA, 0, 1, TCallRow::Int, double(colours[0]), true},
        {hcGetColorB, 0, 1, TCallRow::Int, double(colours[1]), true},
        {hcGetColorC, 0, 1, TCallRow::Int, double(colours[2]), true},
        {hcGetColorD, 0, 1, TCallRow::Int, double(colours[3]), true},
        {hcGetOwnerHandle, 0, 1, TCallRow::Int, 0x1234, true},
        {hcGetOwnerObject, 0, 1, TCallRow::Addr, addr(&ownerForm), true},
        {hcGetDisplayRatio, 0, 2, TCallRow::Float, 2.5, true},
        {hcGetDisplayMode, 0, 1, TCallRow::Int, 3, true},
        {hcHasDataC, 0, 1, TCallRow::Bool, 1, true},
        {hcHasDataD, 0, 1, TCallRow::Bool, 0, true},
        {hcGetSampleRate, 0, 2, TCallRow::Float, 50000, true},
        {hcGetChannelScale, 2, 1, TCallRow::Untouched, 0, false},
        {52, 0, 1, TCallRow::Untouched, 0, false},
        {1000, 0, 1, TCallRow::Untouched, 0, false},
    };
    for (const TCallRow &r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.Code) + " value " + std::to_string(r.Value));
        // Sixteen prefilled bytes on each side: an answer wider than its type, or one written to
        // the wrong slot, shows as a changed byte.
        uint8_t cell[16], other[16];
        std::memset(cell, 0xAB, sizeof cell);
        std::memset(other, 0xCD, sizeof other);
        const intptr_t p1 = intptr_t(r.Slot == 1 ? cell : other), p2 = intptr_t(r.Slot == 2 ? cell : other);
        EXPECT_EQ(ModuleCalls(path, r.Code, r.Value, p1, p2), r.Result ? 1 : 0);
        EXPECT_TRUE(std::all_of(other, other + 16, [](uint8_t b) { return b == 0xCD; }))
            << "other slot written";
        switch (r.Type) {
        case TCallRow::Int:
            EXPECT_EQ(ModuleReadInt32(cell), int32_t(r.Expected));
            // An int answer is four bytes; the fifth still holds its fill.
            EXPECT_EQ(cell[4], 0xAB);
            break;
        case TCallRow::Float:
            EXPECT_DOUBLE_EQ(ModuleReadDouble(cell), r.Expected);
            break;
        case TCallRow::Bool:
            EXPECT_EQ(cell[0], uint8_t(r.Expected));
            // A bool answer is one byte; the second still holds its fill.
            EXPECT_EQ(cell[1], 0xAB);
            break;
        case TCallRow::Addr:
            EXPECT_EQ(ModuleReadAddress(cell), intptr_t(r.Expected));
            break;
        case TCallRow::Untouched:
            EXPECT_TRUE(std::all_of(cell, cell + 16, [](uint8_t b) { return b == 0xAB; }));
            break;
        }
    }

    // The records.
    Settings.SetVerCursorPos(0, 10);
    Settings.SetVerCursorPos(1, 21);
    Settings.SetHorCursorPos(0, 40);
    Settings.SetHorCursorPos(1, 200);
    uint8_t cursors[MODULE_CURSORS_SIZE];
    ASSERT_EQ(ModuleCalls(path, hcGetCursors, 0, 0, intptr_t(cursors)), 1);
    EXPECT_EQ(ModuleReadInt32(cursors + MODULE_CURSORS_VER0_OFFSET), 125 + 50);
    EXPECT_EQ(ModuleReadInt32(cursors + MODULE_CURSORS_VER1_OFFSET), 152 + 50); // 152.5 halves to even
    EXPECT_EQ(ModuleReadInt32(cursors + MODULE_CURSORS_HOR0_OFFSET), 40);
    EXPECT_EQ(ModuleReadInt32(cursors + MODULE_CURSORS_HOR1_OFFSET), 200);
    EXPECT_EQ(ModuleReadInt32(cursors + MODULE_CURSORS_MID_OFFSET), 127);
    uint8_t scale[MODULE_CHANNEL_SCALE_SIZE];
    // Value 1 is channel B: range index 2 and B's ground position 130.6; Value 2 was answered
    // false in the table above.
    ASSERT_EQ(ModuleCalls(path, hcGetChannelScale, 1, intptr_t(scale), 0), 1);
    EXPECT_DOUBLE_EQ(ModuleReadDouble(scale + MODULE_CHANNEL_SCALE_VOLTS_PER_LEVEL_OFFSET), 2.0 / 32);
    EXPECT_DOUBLE_EQ(ModuleReadDouble(scale + MODULE_CHANNEL_SCALE_GROUND_LEVEL_OFFSET), 130.6);

    // Another switched-on module by its exact short name.
    uint8_t found[8] = {};
    // A match needs the exact short name and a switched-on module: Fun matches, Win is listed but
    // off, and "fun" differs in case.
    EXPECT_EQ(ModuleCalls(path, hcFindModule, 0, intptr_t("Fun"), intptr_t(found)), 1);
    EXPECT_EQ(ModuleReadAddress(found), intptr_t(entry));
    EXPECT_EQ(ModuleCalls(path, hcFindModule, 0, intptr_t("Win"), intptr_t(found)), 0) << "listed, not on";
    EXPECT_EQ(ModuleCalls(path, hcFindModule, 0, intptr_t("fun"), intptr_t(found)), 0);

    // An out-of-range display mode leaves the cell alone.
    Settings.DisplayMode = 4;
    uint8_t mode[4] = {7, 0, 0, 0};
    EXPECT_EQ(ModuleCalls(path, hcGetDisplayMode, 0, intptr_t(mode), 0), 1);
    EXPECT_EQ(ModuleReadInt32(mode), 7);
}

// The screen's first and last record index lie within the record the module is handed, start not after
// end, whatever view the screen keeps of another record (a memory size changed, a record loaded).
TEST_F(THostFixture, ScreenSpanLiesWithinTheHandedRecord) {
    const std::string path = LoadedFunctionModule();
    ASSERT_TRUE(Host->Module(0).Loaded);
    Settings.PointsOnScreen = 500;
    Settings.AcquisitionSettings().MemorySize = 2048;
    Host->SetServedSettings(&Settings.AcquisitionSettings());
    const struct {
        const char *Case;
        int32_t Samples, First, Last; // channel A's record; Samples -1: no record handed
        int32_t DisplayStart;
        double Ratio;
        bool QuickView;
        int32_t QuickViewStart;
        int32_t Start, End;
    } rows[] = {
        {"whole screen in the record", 1024, 0, 1023, 0, 1, false, 0, 0, 500},
        {"record squeezed onto the screen", 1024, 0, 1023, 0, 2.048, false, 0, 0, 1023},
        {"view of a longer record", 1024, 0, 1023, 6541, 1, false, 0, 1023, 1023},
        {"quick-view slice", 8192, 0, 8191, 100, 1, true, 1000, 1100, 1600},
        {"slice past the end", 8192, 0, 8191, 7900, 1, true, 200, 8100, 8191},
        {"slice of a longer record", 1024, 0, 1023, 100, 16, true, 7000, 1023, 1023},
        {"start before the record", 1024, 0, 1023, -50, 1, false, 0, 0, 450},
        {"valid part shorter than the record", 8192, 0, 299, 0, 1, false, 0, 0, 299},
        {"view past the valid part", 8192, 0, 299, 400, 1, false, 0, 299, 299},
        {"empty record", 1024, 0, -1, 100, 1, false, 0, 0, 0},
        {"no record", 0, 0, -1, 0, 1, false, 0, 0, 0},
        {"ratio past every integer", 1024, 0, 1023, 10, 1e300, false, 0, 10, 1023},
        {"no record handed: the served size", -1, 0, 0, 3000, 1, false, 0, 2047, 2047},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Case);
        // A null buffer for channel A, so the span falls back to the served memory size minus one.
        if (r.Samples < 0) {
            Host->SetChannelBuffer(0, nullptr);
        } else {
            Waves[0].Data.assign(size_t(r.Samples), 0);
            Waves[0].First = r.First;
            Waves[0].Last = r.Last;
            Host->SetChannelBuffer(0, &Waves[0]);
        }
        Settings.DisplayStart = r.DisplayStart;
        Settings.DisplayRatio = r.Ratio;
        Settings.QuickViewOn = r.QuickView;
        Settings.QuickViewStart = r.QuickViewStart;
        uint8_t start[4] = {}, end[4] = {};
        ASSERT_EQ(ModuleCalls(path, hcGetScreenStart, 0, intptr_t(start), 0), 1);
        ASSERT_EQ(ModuleCalls(path, hcGetScreenEnd, 0, intptr_t(end), 0), 1);
        EXPECT_EQ(ModuleReadInt32(start), r.Start);
        EXPECT_EQ(ModuleReadInt32(end), r.End);
    }
}

// A module's own thread that still calls back while the program ends: answered while the host is there,
// false once it has gone, and never inside a host that is being freed.
TEST_F(THostFixture, CallbacksWhileTheHostGoesAreSafe) {
    AddModule("win", "window", "short=Win\n");
    Start();
    ASSERT_EQ(TModuleManagerTarn::HostCallback(0, hcNop, 0, 0, 0, 0, 0), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread module([&] {
        while (!stop)
            answered += TModuleManagerTarn::HostCallback(0, hcNop, 0, 0, 0, 0, 0);
    });
    while (answered == 0)
        std::this_thread::yield();
    Host.reset();
    // After the reset no host is registered, so the static callback answers 0 without a module to
    // look up.
    EXPECT_EQ(TModuleManagerTarn::HostCallback(0, hcNop, 0, 0, 0, 0, 0), 0);
    stop = true;
    module.join();
}

// A module calling from another thread is answered from the copy of the screen the GUI thread took at its
// last message, never from the fields it is writing meanwhile.
TEST_F(THostFixture, OtherThreadsAreAnsweredFromTheScreenCopy) {
    const std::string path = LoadedFunctionModule();
    ASSERT_TRUE(Host->Module(0).Loaded);
    Settings.PointsOnScreen = 500;
    Settings.Options = std::make_unique<TOptions>(&Settings);
    Waves[0].First = 0;
    Waves[0].Last = 1023;
    auto fromAnotherThread = [&] {
        uint8_t start[4] = {}, mode[4] = {}, colour[4] = {}, ratio[8] = {}, cursors[MODULE_CURSORS_SIZE] = {};
        // Joined at once, so each answer is read only after the other thread wrote it, and the
        // test thread, the GUI thread, stays idle meanwhile.
        std::thread([&] {
            ModuleCalls(path, hcGetScreenStart, 0, intptr_t(start), 0);
            ModuleCalls(path, hcGetDisplayMode, 0, intptr_t(mode), 0);
            ModuleCalls(path, hcGetColorA, 0, intptr_t(colour), 0);
            ModuleCalls(path, hcGetDisplayRatio, 0, 0, intptr_t(ratio));
            ModuleCalls(path, hcGetCursors, 0, 0, intptr_t(cursors));
        }).join();
        return std::vector<double>{double(ModuleReadInt32(start)),
                                   double(ModuleReadInt32(mode)),
                                   double(uint32_t(ModuleReadInt32(colour))),
                                   ModuleReadDouble(ratio),
                                   double(ModuleReadInt32(cursors + MODULE_CURSORS_VER0_OFFSET)),
                                   double(ModuleReadInt32(cursors + MODULE_CURSORS_HOR1_OFFSET))};
    };
    const TColor firstColour = Settings.Options->GetColorArray(opColorChannels)[0];
    Settings.DisplayStart = 100;
    Settings.DisplayRatio = 1;
    Settings.DisplayMode = 0;
    Settings.SetVerCursorPos(0, 7);
    Settings.SetHorCursorPos(1, 90);
    Bus.Broadcast(bmZoomChanged, 0, nullptr);
    const std::vector<double> shown = {100, 1, double(firstColour), 1, 107, 90};
    EXPECT_EQ(fromAnotherThread(), shown);

    // The GUI thread changes the view, the options and the cursors; until its next message the copy stands.
    Settings.DisplayStart = 300;
    Settings.DisplayRatio = 2;
    Settings.DisplayMode = 2;
    Settings.SetVerCursorPos(0, 8);
    Settings.SetHorCursorPos(1, 91);
    TColorArrayOption *colours =
        dynamic_cast<TColorArrayOption *>(Settings.Options->GetOption(opColorChannels));
    ASSERT_NE(colours, nullptr);
    // Inverting the low 24 bits gives a colour sure to differ from the first, so a fresh read
    // shows.
    colours->Colors[0] = firstColour ^ 0xFFFFFF;
    EXPECT_EQ(fromAnotherThread(), shown);

    Bus.Broadcast(bmDisplayModeChanged, 0, nullptr);
    EXPECT_EQ(fromAnotherThread(), (std::vector<double>{300, 3, double(firstColour ^ 0xFFFFFF), 2, 316, 91}));
}

// Ranges from a driver's description block and ground positions past any level: the integer answers are
// held to 32 bits instead of converting out of range.
TEST_F(THostFixture, AnswersOfValuesPastTheIntegerRangeAreSaturated) {
    const std::string path = LoadedFunctionModule();
    ASSERT_TRUE(Host->Module(0).Loaded);
    Settings.Ranges = {{1e300, 1}, {3e6, 2}};
    TDeviceSettings &d = Settings.AcquisitionSettings();
    d.Range = {0, 1};
    d.ProbeMode = {0, 3};
    d.GroundPosition = {1e308, -6.5e150};
    Host->SetServedSettings(&d);
    const struct {
        int32_t Code;
        int Slot;
        int32_t Expected;
    } rows[] = {
        {hcGetGroundA, 1, std::numeric_limits<int32_t>::max()},
        {hcGetGroundB, 1, std::numeric_limits<int32_t>::min()},
        {hcGetRangeA, 1, std::numeric_limits<int32_t>::max()},
        {hcGetRangeB, 1, std::numeric_limits<int32_t>::max()}, // 3e9 mV
        {hcGetProbeRangeB, 2, std::numeric_limits<int32_t>::max()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.Code));
        uint8_t cell[4] = {}, other[4] = {};
        const intptr_t p1 = intptr_t(r.Slot == 1 ? cell : other), p2 = intptr_t(r.Slot == 2 ? cell : other);
        EXPECT_EQ(ModuleCalls(path, r.Code, 0, p1, p2), 1);
        EXPECT_EQ(ModuleReadInt32(cell), r.Expected);
    }
}

// A window module has no own channel, so hcGetOwnChannelData answers true and leaves the cell; the
// function module on slot C gets C's buffer and the id 300.
TEST_F(THostFixture, WindowModuleGetsNoOwnChannelAndFunctionSlotC) {
    const std::string win = AddModule("win", "window", "short=Win\n");
    const std::string fun = AddModule("fun", "function", "short=Fun\nsort=20\n");
    Start();
    Box.ExtraActivate(IndexOf("Win"));
    Assign("Fun", 0);
    Host->LoadUnloadModules();
    uint8_t cell[8];
    std::memset(cell, 0xAB, sizeof cell);
    EXPECT_EQ(ModuleCalls(win, hcGetOwnChannelData, 0, intptr_t(cell), 0), 1);
    EXPECT_EQ(cell[0], 0xAB);
    EXPECT_EQ(ModuleCalls(fun, hcGetOwnChannelData, 0, intptr_t(cell), 0), 1);
    EXPECT_EQ(ModuleReadAddress(cell), intptr_t(Waves[2].Data.data()));
    EXPECT_EQ(ModuleCalls(fun, hcGetOwnChannelId, 0, intptr_t(cell), 0), 1);
    EXPECT_EQ(ModuleReadInt32(cell), 300);
}

// Values a module writes under a key are stored in its section under its short name and read back
// with their types. The length answer counts the terminator ("hello" gives 6), and a missing key
// answers false while its length answer is 1.
TEST_F(THostFixture, ModuleSettingsRoundTripUnderTheShortName) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    auto call = [&](int32_t code, const char *key, const void *cell, int32_t value = 0) {
        return ModuleCalls(path, code, value, intptr_t(key), intptr_t(cell));
    };
    uint8_t i32[4], b[1], f64[8];
    ModuleWriteInt32(i32, -77);
    ModuleWriteBool(b, 1);
    ModuleWriteDouble(f64, 2.25);
    EXPECT_EQ(call(hcWriteInt, "count", i32), 1);
    EXPECT_EQ(call(hcWriteBool, "shown", b), 1);
    EXPECT_EQ(call(hcWriteFloat, "gain", f64), 1);
    EXPECT_EQ(call(hcWriteString, "title", "hello"), 1);
    // A key with a space is refused, and the call reports that instead of claiming a write.
    EXPECT_EQ(call(hcWriteInt, "bad key", i32), 0) << "a key that cannot be stored is not reported written";

    int32_t stored = 0;
    // Read back through the settings object, showing the write went into the section named by the
    // short name "Win".
    EXPECT_TRUE(Settings.ReadModuleInt("Win", "count", stored));
    EXPECT_EQ(stored, -77);

    std::memset(i32, 0, 4);
    std::memset(f64, 0, 8);
    b[0] = 0;
    EXPECT_EQ(call(hcReadInt, "count", i32), 1);
    EXPECT_EQ(ModuleReadInt32(i32), -77);
    EXPECT_EQ(call(hcReadBool, "shown", b), 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(call(hcReadFloat, "gain", f64), 1);
    EXPECT_DOUBLE_EQ(ModuleReadDouble(f64), 2.25);
    EXPECT_EQ(call(hcReadStringLength, "title", i32), 1);
    EXPECT_EQ(ModuleReadInt32(i32), 6);
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(call(hcReadString, "title", text), 1);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(text[6], '#') << "nothing written past the length it was told";
    std::memset(text, '#', sizeof text);
    // Value 3 allows three bytes, two characters and the terminator, so "he" and the fourth byte
    // untouched.
    EXPECT_EQ(call(hcReadString, "title", text, 3), 1);
    EXPECT_STREQ(text, "he") << "a buffer size in Value bounds the copy";
    EXPECT_EQ(text[3], '#');

    // Missing keys: false, cells untouched, the length answer 1.
    ModuleWriteInt32(i32, 55);
    EXPECT_EQ(call(hcReadInt, "missing", i32), 0);
    EXPECT_EQ(ModuleReadInt32(i32), 55);
    EXPECT_EQ(call(hcReadStringLength, "missing", i32), 0);
    EXPECT_EQ(ModuleReadInt32(i32), 1);
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(call(hcReadString, "missing", text), 0);
    EXPECT_EQ(text[0], '#');
    // A key without its zero within the host's text bound is not read.
    std::vector<char> endless(MODULE_TEXT_BUFFER_SIZE + 8, 'k');
    EXPECT_EQ(call(hcWriteInt, endless.data(), i32), 0);
}

// A module sizes its buffer with hcReadStringLength, then reads into it with Value 0. The value may grow
// between the two calls (the user loads a settings file, or the module writes the key itself): the read
// fills no more than the size that thread was told for that key. Value > 0 bounds the copy as it says; a
// read without a size answer before it copies the whole value, as a module with a large buffer expects.
TEST_F(THostFixture, StringReadStaysWithinTheSizeItsThreadWasTold) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    const std::string longer = "hello, a value much longer than the buffer the module sized";
    const std::string longerFile = Folder + "/longer.st";

    enum TSizing { Sized, SizedOnOtherThread, Unsized, SizedWhileMissing };
    enum TLengthen { ByLoad, ByModuleWrite };
    struct TCase {
        const char *Name;
        TSizing Sizing;
        TLengthen Lengthen;
        int32_t Value;
        size_t Buffer; // bytes the module holds
        std::string Expected;
    } cases[] = {
        {"sized, lengthened by a load", Sized, ByLoad, 0, 6, "hello"},
        {"sized, lengthened by the module's write", Sized, ByModuleWrite, 0, 6, "hello"},
        {"Value bounds the copy", Sized, ByModuleWrite, 3, 3, "he"},
        {"Value larger than the size told", Sized, ByLoad, 80, 80, longer},
        {"sized by another thread only", SizedOnOtherThread, ByLoad, 0, 80, longer},
        {"no size asked", Unsized, ByModuleWrite, 0, 80, longer},
        {"sized while missing", SizedWhileMissing, ByLoad, 0, 1, ""},
    };
    // Each case its own key: a size told stays the one told until the next answer.
    auto keyOf = [&](const TCase &c) { return "title" + std::to_string(&c - cases); };
    for (const TCase &c : cases)
        if (c.Sizing != SizedWhileMissing)
            ASSERT_TRUE(Settings.WriteModuleString("Win", keyOf(c), longer));
    // Exported while every key holds the long value, so importing this file later lengthens a key
    // behind the module's back.
    ASSERT_TRUE(Settings.ExportSettings(longerFile));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string key = keyOf(c);
        if (c.Sizing != SizedWhileMissing)
            ASSERT_TRUE(Settings.WriteModuleString("Win", key, "hello"));
        uint8_t cell[4] = {};
        auto askSize = [&] {
            ModuleCalls(path, hcReadStringLength, 0, intptr_t(key.c_str()), intptr_t(cell));
        };
        if (c.Sizing == Sized || c.Sizing == SizedWhileMissing)
            askSize();
        else if (c.Sizing == SizedOnOtherThread)
            std::thread(askSize).join();

        if (c.Lengthen == ByLoad) {
            // The file holds the longer title; a key missing from it is written behind the module's back.
            ASSERT_TRUE(Settings.ImportSettings(longerFile));
            if (c.Sizing == SizedWhileMissing)
                ASSERT_TRUE(Settings.WriteModuleString("Win", key, longer));
        } else {
            ASSERT_EQ(ModuleCalls(path, hcWriteString, 0, intptr_t(key.c_str()), intptr_t(longer.c_str())),
                      1);
        }

        // The module's buffer, exactly as large as it holds, then guard bytes it does not own.
        std::vector<char> buffer(c.Buffer + 16, '#');
        EXPECT_EQ(ModuleCalls(path, hcReadString, c.Value, intptr_t(key.c_str()), intptr_t(buffer.data())),
                  1);
        EXPECT_EQ(std::string(buffer.data()), c.Expected);
        // The sixteen guard bytes past the buffer the module holds must all keep their '#'.
        EXPECT_EQ(std::count(buffer.begin() + std::ptrdiff_t(c.Buffer), buffer.end(), '#'), 16)
            << "written past the module's buffer";
    }
}

// Keys that name no single entry below the module's section: without a segment they would name the section
// itself, "." and ".." segments name no element. A write of one answers false and leaves everything stored
// as it was; a read of one finds nothing, even in a file whose section itself holds a value (what a write of
// "" used to leave behind).
TEST_F(THostFixture, KeysThatNameNoEntryBelowTheSectionAreRefused) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    auto call = [&](int32_t code, const char *key, const void *cell) {
        return ModuleCalls(path, code, 0, intptr_t(key), intptr_t(cell));
    };
    uint8_t i32[4], b[1], f64[8];
    ModuleWriteInt32(i32, 7);
    ModuleWriteBool(b, 1);
    ModuleWriteDouble(f64, 0.5);
    ASSERT_EQ(call(hcWriteInt, "count", i32), 1);
    ASSERT_EQ(call(hcWriteBool, "stats/on", b), 1) << "a nested key names an entry below the section";
    // The whole document text, so that a refused write which still changed anything at all fails
    // the comparison.
    const std::string stored = DocumentText(Settings);

    const char *const refused[] = {
        "",        "/",        "//",  "///",           ".", "..", "/..", "../count", "./count",
        "count/.", "count/..", "/./", "stats/../count"};
    const struct {
        int32_t Code;
        const void *Cell;
    } writes[] = {{hcWriteInt, i32}, {hcWriteBool, b}, {hcWriteFloat, f64}, {hcWriteString, "text"}};
    for (const char *key : refused)
        for (const auto &w : writes) {
            SCOPED_TRACE("code " + std::to_string(w.Code) + " key \"" + key + "\"");
            EXPECT_EQ(call(w.Code, key, w.Cell), 0);
            EXPECT_EQ(DocumentText(Settings), stored);
        }
    std::memset(i32, 0, 4);
    b[0] = 0;
    EXPECT_EQ(call(hcReadInt, "count", i32), 1);
    EXPECT_EQ(ModuleReadInt32(i32), 7);
    EXPECT_EQ(call(hcReadBool, "stats/on", b), 1);
    EXPECT_EQ(b[0], 1);

    for (const std::string type : {"int", "bool", "float", "string"}) {
        const std::string file = Folder + "/section-" + type + ".xml";
        // The value sits on WIN, the section itself, so a key that resolved to the section would
        // find something.
        std::ofstream(file) << "<SETTINGS version=\"1\"><APPCONTAINER><WIN type=\"" + type +
                                   "\">1</WIN></APPCONTAINER></SETTINGS>";
        ASSERT_TRUE(Settings.WithDocument([&](TXMLSettings &d) { return d.LoadFromFile(file); }));
        for (const char *key : refused) {
            SCOPED_TRACE("section of type " + type + ", key \"" + key + "\"");
            std::memset(i32, 0xAB, 4);
            std::memset(f64, 0xAB, 8);
            b[0] = 0xAB;
            char text[8];
            std::memset(text, '#', sizeof text);
            EXPECT_EQ(call(hcReadInt, key, i32), 0);
            EXPECT_EQ(call(hcReadBool, key, b), 0);
            EXPECT_EQ(call(hcReadFloat, key, f64), 0);
            EXPECT_EQ(call(hcReadString, key, text), 0);
            EXPECT_TRUE(std::all_of(i32, i32 + 4, [](uint8_t c) { return c == 0xAB; }));
            EXPECT_TRUE(std::all_of(f64, f64 + 8, [](uint8_t c) { return c == 0xAB; }));
            EXPECT_EQ(b[0], 0xAB);
            EXPECT_TRUE(std::all_of(text, text + sizeof text, [](char c) { return c == '#'; }));
            // Even a refused key answers 1 to the length request, as a missing key does.
            EXPECT_EQ(call(hcReadStringLength, key, i32), 0);
            EXPECT_EQ(ModuleReadInt32(i32), 1);
        }
    }
}

// A module write that the next start would refuse, by the depth of the document or the size of settings.xml,
// answers false and changes nothing: the module's earlier settings and the program's own are all saved and
// read back, where the whole file used to be refused and overwritten with defaults.
TEST_F(THostFixture, ModuleWritesTheNextStartWouldRefuseAnswerFalse) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    Settings.SettingsFileName = Folder + "/settings.xml";
    auto call = [&](int32_t code, const std::string &key, const void *cell) {
        return ModuleCalls(path, code, 0, intptr_t(key.c_str()), intptr_t(cell));
    };
    uint8_t i32[4], b[1], f64[8];
    ModuleWriteInt32(i32, 3);
    ModuleWriteBool(b, 1);
    ModuleWriteDouble(f64, 0.5);
    const struct {
        int32_t Code;
        const void *Cell;
    } writes[] = {{hcWriteInt, i32}, {hcWriteBool, b}, {hcWriteFloat, f64}, {hcWriteString, "text"}};

    // SETTINGS, APPCONTAINER and WIN above the key's segments: 61 of them are as deep as the reader goes.
    std::string deepest = "d";
    // The loop adds MaxElementDepth - 4 segments to the first "d", making MaxElementDepth - 3;
    // with the three elements above the key that reaches MaxElementDepth, so one more segment is
    // refused.
    for (int i = 3 + 1; i < TXMLSettings::MaxElementDepth; ++i)
        deepest += "/d";
    ASSERT_EQ(call(hcWriteInt, deepest, i32), 1);
    for (const auto &w : writes) {
        SCOPED_TRACE("code " + std::to_string(w.Code));
        const std::string before = DocumentText(Settings);
        EXPECT_EQ(call(w.Code, deepest + "/d", w.Cell), 0);
        EXPECT_EQ(DocumentText(Settings), before);
    }

    // Texts as long as a module may write, until the file has no room for another.
    const std::string big(65535, 'x');
    int32_t written = 0;
    while (written < 1100 && call(hcWriteString, "s" + std::to_string(written), big.c_str()) == 1)
        ++written;
    ASSERT_LT(written, 1100);
    ASSERT_GT(written, 1000);
    const std::string last = "s" + std::to_string(written - 1);
    const std::string refused = "s" + std::to_string(written);
    // Then what is left, with shorter texts and then numbers.
    const std::string small(1000, 'y');
    int32_t filled = 0;
    while (filled < 100 && call(hcWriteString, "f" + std::to_string(filled), small.c_str()) == 1)
        ++filled;
    ASSERT_LT(filled, 100);
    for (filled = 0; filled < 100 && call(hcWriteInt, "n" + std::to_string(filled), i32) == 1;)
        ++filled;
    ASSERT_LT(filled, 100);
    const std::string document = DocumentText(Settings);
    EXPECT_GT(document.size(), TSettingsTarn::ModuleSizeLimit - 100);
    EXPECT_EQ(call(hcWriteString, refused, big.c_str()), 0);
    // Growing an existing text by one character is refused too, not only a new key.
    EXPECT_EQ(call(hcWriteString, last, (big + "x").c_str()), 0) << "nor can a text grow";
    EXPECT_EQ(call(hcWriteInt, "n" + std::to_string(filled), i32), 0);
    EXPECT_EQ(DocumentText(Settings), document);
    ASSERT_TRUE(Settings.SaveSettingsFile()) << "the program's own keys still fit";
    std::string saved;
    // The file as saved once full; after another refused write and a second save it must match
    // byte for byte.
    ASSERT_TRUE(platform::ReadWholeFile(Settings.SettingsFileName, saved));
    EXPECT_EQ(call(hcWriteString, refused, big.c_str()), 0);
    ASSERT_TRUE(Settings.SaveSettingsFile());
    std::string file;
    ASSERT_TRUE(platform::ReadWholeFile(Settings.SettingsFileName, file));
    EXPECT_EQ(file, saved) << "settings.xml unchanged byte for byte";

    // The next start reads all of it.
    TSettingsTarn next;
    next.SettingsFileName = Settings.SettingsFileName;
    ASSERT_TRUE(next.WithDocument([&](TXMLSettings &d) { return d.LoadFromFile(next.SettingsFileName); }));
    std::string text;
    for (const std::string &key : {std::string("s0"), last}) {
        EXPECT_TRUE(next.ReadModuleString("Win", key, text)) << key;
        EXPECT_EQ(text, big) << key;
    }
    int32_t value = 0;
    EXPECT_TRUE(next.ReadModuleInt("Win", deepest, value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(next.ReadModuleString("Win", refused, text));
    EXPECT_TRUE(next.ReadModuleInt("Win", "n" + std::to_string(filled - 1), value));
}

// A short name that is not one plain element name names no section of the module's own: without a segment it
// would name the container of every module's section, with a stray slash or more segments it names another
// module's section or one inside it, and "." or ".." segments or a space are no element names. Such a module
// has no settings: every write answers false and changes nothing stored, every read finds nothing, even where
// the path would land on another module's entries. The module still loads, shows its button and runs.
TEST_F(THostFixture, ShortNamesThatNameNoSectionOfTheirOwnGiveNoSettings) {
    const std::string other = AddModule("othermod", "window", "short=othermod\n");
    const std::vector<std::string> badNames = {"",
                                               "/",
                                               "//",
                                               "/othermod",
                                               "othermod/",
                                               "//othermod//",
                                               "othermod/sub",
                                               "othermod/keep",
                                               "/othermod/sub",
                                               "OTHERMOD/sub",
                                               ".",
                                               "..",
                                               "./othermod",
                                               "../othermod",
                                               "othermod/.",
                                               "othermod/..",
                                               "sub/../othermod",
                                               "my module"};
    std::vector<std::string> paths;
    for (size_t i = 0; i < badNames.size(); ++i)
        paths.push_back(AddModule("bad" + std::to_string(i), "window", "short=" + badNames[i] + "\n"));
    Start();
    // Every bad name still lists, plus othermod.
    ASSERT_EQ(Host->ModuleCount(), int32_t(badNames.size() + 1));
    for (int32_t i = 0; i < Host->ModuleCount(); ++i)
        Box.ExtraActivate(i);
    Host->LoadUnloadModules();
    Host->UpdateBoxStates();

    // The other module's section, with entries of every type and a nested one.
    auto call = [](const std::string &path, int32_t code, const char *key, const void *cell) {
        return ModuleCalls(path, code, 0, intptr_t(key), intptr_t(cell));
    };
    uint8_t i32[4], b[1], f64[8];
    ModuleWriteInt32(i32, 5);
    ASSERT_EQ(call(other, hcWriteInt, "keep", i32), 1);
    ModuleWriteInt32(i32, 9);
    ASSERT_EQ(call(other, hcWriteInt, "sub/keep", i32), 1);
    ModuleWriteBool(b, 1);
    ASSERT_EQ(call(other, hcWriteBool, "shown", b), 1);
    ModuleWriteDouble(f64, 2.25);
    ASSERT_EQ(call(other, hcWriteFloat, "gain", f64), 1);
    ASSERT_EQ(call(other, hcWriteString, "title", "hello"), 1);
    Settings.SettingsFileName = Folder + "/settings.xml";
    ASSERT_TRUE(Settings.SaveSettingsFile());
    std::string savedFile;
    ASSERT_TRUE(platform::ReadWholeFile(Settings.SettingsFileName, savedFile));
    const std::string stored = DocumentText(Settings);

    // Keys that land on the other module's section or its entries for one bad name or another.
    const char *const keys[] = {"othermod", "othermod/keep", "keep", "sub/keep", "x"};
    const struct {
        int32_t Code;
        const void *Cell;
    } writes[] = {{hcWriteInt, i32}, {hcWriteBool, b}, {hcWriteFloat, f64}, {hcWriteString, "text"}};
    const struct {
        int32_t Code;
        std::vector<const char *> Keys;
    } reads[] = {{hcReadInt, {"keep", "sub/keep", "othermod/keep", "othermod/sub/keep", "x"}},
                 {hcReadBool, {"shown", "othermod/shown"}},
                 {hcReadFloat, {"gain", "othermod/gain"}},
                 {hcReadString, {"title", "othermod/title"}},
                 {hcReadStringLength, {"title", "othermod/title"}}};
    for (size_t n = 0; n < badNames.size(); ++n) {
        SCOPED_TRACE("short name \"" + badNames[n] + "\"");
        // A name shared by no other module, so the index found is this bad module's own.
        const int32_t i = IndexOf(badNames[n]);
        ASSERT_GE(i, 0);
        EXPECT_TRUE(Host->Module(i).Loaded);
        EXPECT_EQ(Box.Items[size_t(i)].Caption, badNames[n]);
        EXPECT_EQ(Box.Items[size_t(i)].State, IModulesBox::isOn);

        for (const auto &r : reads)
            for (const char *key : r.Keys) {
                SCOPED_TRACE("read " + std::to_string(r.Code) + " of key \"" + key + "\"");
                uint8_t cell[16];
                std::memset(cell, 0xAB, sizeof cell);
                EXPECT_EQ(call(paths[n], r.Code, key, cell), 0);
                // The length answer is 1 for a key not found, in the first four bytes; the rest of
                // the cell stays filled.
                if (r.Code == hcReadStringLength) {
                    EXPECT_EQ(ModuleReadInt32(cell), 1);
                    EXPECT_TRUE(
                        std::all_of(cell + 4, cell + sizeof cell, [](uint8_t c) { return c == 0xAB; }));
                } else {
                    EXPECT_TRUE(std::all_of(cell, cell + sizeof cell, [](uint8_t c) { return c == 0xAB; }));
                }
            }
    }
    // Written after every read, so that the reads above met the other module's entries in place.
    ModuleWriteInt32(i32, 7);
    ModuleWriteBool(b, 0);
    ModuleWriteDouble(f64, -1.5);
    for (size_t n = 0; n < badNames.size(); ++n)
        for (const char *key : keys)
            for (const auto &w : writes) {
                SCOPED_TRACE("short name \"" + badNames[n] + "\", write " + std::to_string(w.Code) +
                             " of key \"" + key + "\"");
                EXPECT_EQ(call(paths[n], w.Code, key, w.Cell), 0);
                EXPECT_EQ(DocumentText(Settings), stored);
            }

    ASSERT_TRUE(Settings.SaveSettingsFile());
    std::string file;
    ASSERT_TRUE(platform::ReadWholeFile(Settings.SettingsFileName, file));
    // The file saved after all the refused writes equals the one saved before them.
    EXPECT_EQ(file, savedFile) << "settings.xml unchanged byte for byte";
    // The other module's section is whole, each entry readable with its value.
    std::memset(i32, 0, 4);
    EXPECT_EQ(call(other, hcReadInt, "keep", i32), 1);
    EXPECT_EQ(ModuleReadInt32(i32), 5);
    EXPECT_EQ(call(other, hcReadInt, "sub/keep", i32), 1);
    EXPECT_EQ(ModuleReadInt32(i32), 9);
    b[0] = 0;
    EXPECT_EQ(call(other, hcReadBool, "shown", b), 1);
    EXPECT_EQ(b[0], 1);
    std::memset(f64, 0, 8);
    EXPECT_EQ(call(other, hcReadFloat, "gain", f64), 1);
    EXPECT_DOUBLE_EQ(ModuleReadDouble(f64), 2.25);
    char text[16] = {};
    EXPECT_EQ(call(other, hcReadString, "title", text), 1);
    EXPECT_STREQ(text, "hello");

    // The modules without settings are served like any other.
    ClearLog();
    Host->ProcessAcquisition();
    Host->ShowResults();
    for (const std::string &name : badNames) {
        SCOPED_TRACE("short name \"" + name + "\"");
        EXPECT_EQ(Codes(name), (std::vector<int32_t>{mrProcessAcquisition, mrShowResults}));
    }
}

// Exit order: StopModules sends stop and destroy, during which the double saves its value, but
// keeps the library mapped; the settings file is written; FreeModules then unmaps it, and
// destroying the host sends nothing more. A fresh load of the file finds the saved value.
TEST_F(THostFixture, ConfigurationSavedAtExitSurvivesTheSettingsFile) {
    const std::string path = AddModule("win", "window", "short=Win\nsavevalue=42\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    ClearLog();

    // The exit order: modules stop (and save) first, the settings file is written, the libraries go last.
    Host->StopModules();
    EXPECT_EQ(Codes("Win"), (std::vector<int32_t>{mrStop, mrDestroy}));
    EXPECT_TRUE(IsLoaded(path));
    uint8_t cell[8] = {};
    // Once stopped, channel data is no longer answered, even while the library is still mapped.
    EXPECT_FALSE(Host->HostRequest(0, hcGetDataA, 0, intptr_t(cell), 0))
        << "the acquisition thread's records are gone by now";
    Settings.SettingsFileName = Folder + "/settings.xml";
    ASSERT_TRUE(Settings.SaveSettingsFile());
    Host->FreeModules();
    EXPECT_FALSE(IsLoaded(path));
    Host.reset();
    EXPECT_EQ(Codes("Win"), (std::vector<int32_t>{mrStop, mrDestroy})) << "nothing sent twice";

    TSettingsTarn reloaded;
    reloaded.SetDefaultCapabilities();
    reloaded.SettingsFileName = Settings.SettingsFileName;
    reloaded.LoadSettingsFile();
    int32_t saved = 0;
    EXPECT_TRUE(reloaded.ReadModuleInt("Win", "saved", saved));
    EXPECT_EQ(saved, 42);
}

// Destroying the host while a module is on stops and destroys it and unmaps its library.
TEST_F(THostFixture, DestroyingTheHostDetachesModulesStillOn) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    ClearLog();
    Host.reset();
    EXPECT_EQ(Codes("Win"), (std::vector<int32_t>{mrStop, mrDestroy}));
    EXPECT_FALSE(IsLoaded(path));
}

// The module asks, during its compute request on another thread, to be switched off. The host
// queues the switch-off, tells OnCallQueued once and changes nothing there; the GUI thread's next
// display step runs the queue first, so Fun gets no display request and the announcement comes
// from the test thread.
TEST_F(THostFixture, SwitchOffFromTheAcquisitionThreadRunsInTheGuiThread) {
    // The module asks to be switched off while it computes.
    AddModule("fun", "function", "short=Fun\ncall17=3\n");
    AddModule("win", "window", "short=Win\nsort=20\n");
    Start();
    Assign("Fun", 0);
    Box.ExtraActivate(IndexOf("Win"));
    Host->LoadUnloadModules();
    int queued = 0;
    Host->OnCallQueued = [&] { ++queued; };
    ClearLog();

    std::thread worker([&] { Host->ProcessAcquisition(); });
    worker.join();
    EXPECT_EQ(queued, 1);
    EXPECT_TRUE(Host->Module(0).Enabled) << "nothing changed outside the GUI thread";
    EXPECT_EQ(Settings.ChannelsOn[2], 1);
    EXPECT_TRUE(Watcher.Of(bmModuleListChanged).empty());

    Host->ShowResults();
    EXPECT_FALSE(Host->Module(0).Enabled);
    EXPECT_EQ(Settings.ChannelsOn[2], 0);
    ASSERT_EQ(Watcher.Of(bmModuleListChanged).size(), 1u);
    // The list-change message was sent from the test thread, the GUI thread.
    EXPECT_EQ(Watcher.Of(bmModuleListChanged)[0].Thread, std::this_thread::get_id());
    EXPECT_EQ(Receivers(mrShowResults), std::vector<std::string>{"Win"})
        << "a module switched off is not shown";
    Host->LoadUnloadModules();
    // The compute request was the last Fun got before the pass stopped, destroyed and freed it.
    EXPECT_EQ(Codes("Fun"), (std::vector<int32_t>{mrProcessAcquisition, mrStop, mrDestroy}));
}

// The expected pairs move each cursor a tenth of the gap toward the other, the second measured
// from the first's new place: 200 and 40 are 160 apart, the first moves 16 to 184, then 144 apart,
// the second moves 14 to 54. With 100 and 95 the tenth rounds to 0.
TEST_F(THostFixture, MovesTheHorizontalCursorsInward) {
    const std::string path = AddModule("win", "window", "short=Win\n");
    Start();
    Box.ExtraActivate(0);
    Host->LoadUnloadModules();
    struct TCase {
        int32_t C0, C1, First, Second;
    };
    for (const TCase &c : {TCase{200, 40, 184, 54}, TCase{40, 200, 56, 186}, TCase{100, 95, 100, 95}}) {
        Watcher.Log.clear();
        Settings.SetHorCursorPos(0, c.C0);
        Settings.SetHorCursorPos(1, c.C1);
        // From the GUI thread it happens at once.
        EXPECT_EQ(ModuleCalls(path, hcMoveCursorsInward, 0, 0, 0), 1);
        // Two messages, cursor 0 first and then cursor 1, each with its new level.
        const auto seen = Watcher.Of(bmSetHorCursor);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].Param, 0);
        EXPECT_EQ(seen[0].Value, c.First);
        EXPECT_EQ(seen[1].Param, 1);
        EXPECT_EQ(seen[1].Value, c.Second);
    }

    // From another thread it waits for the GUI thread.
    Watcher.Log.clear();
    // From a thread that is not the GUI thread the call is only queued; nothing is broadcast until
    // RunQueuedCalls runs it in the test thread.
    std::thread worker([&] { ModuleCalls(path, hcMoveCursorsInward, 0, 0, 0); });
    worker.join();
    EXPECT_TRUE(Watcher.Of(bmSetHorCursor).empty());
    Host->RunQueuedCalls();
    EXPECT_EQ(Watcher.Of(bmSetHorCursor).size(), 2u);
}

} // namespace

} // namespace scope
