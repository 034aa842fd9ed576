// The module host with the demonstration instrument, the acquisition thread and the data source: a
// function module on channel C computes from each new record, and the record that reaches the data
// source carries its channel. This test's thread stands in for the GUI thread.
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DataSourceTarn.h"
#include "acquisition/QueuedSynchronizer.h"
#include "bus/ObjMasterTarn.h"
#include "device/DemoDevice.h"
#include "modules/ModuleManagerTarn.h"
#include "settings/SettingsTarn.h"
#include "testkit/BusRecorder.h"
#include "testkit/ServeUntil.h"
#include "testkit/TestFolder.h"
#include "testkit/TestModules.h"
#include "testkit/TestSettings.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace scope {

namespace {

// The engine of the running program with the demonstration instrument, modules from the test's folder.
struct TModuleRig : ::testing::Test {
    std::string Folder = FreshTestFolder().string();
    TObjMasterTarn Bus;
    TSettingsTarn Settings;
    TDataSourceTarn Source;
    TBusRecorder Screens;
    TModuleManagerTarn Host;
    TDAO_DEMO Device;
    TQueuedSynchronizer Gui;

    // Start-up up to the module scan, with records of the given length and time base.
    void StartUp(int32_t memorySize, int32_t timeBase) {
        Screens.Answers[bmQueryQuickViewWidth] = 100;
        ASSERT_TRUE(DemoInstrument(Device, Settings));
        Settings.SettingsFileName = Folder + "/settings.xml"; // absent: the defaults
        Settings.LoadSettingsFile();
        Settings.RequestedSettings().MemorySize = memorySize;
        Settings.RequestedSettings().TimeBase = timeBase;
        Host.ModulesFolder = Folder + "/modules";
        JoinBus(Bus, Settings, {&Source, &Host, &Screens});
        Bus.Broadcast(bmInitialize, 0, nullptr);
        Bus.Broadcast(bmStartupComplete, 0, nullptr);
        ASSERT_EQ(Host.ModuleCount(), 1);
    }

    TAcquisitionContext Context() {
        TAcquisitionContext context;
        context.Settings = &Settings;
        context.DataSource = &Source;
        context.ModuleHost = &Host;
        context.Bus = &Bus;
        context.Device = &Device;
        context.Synchronizer = &Gui;
        context.ServePending = [this] { Gui.ServePending(); };
        return context;
    }
};

TEST_F(TModuleRig, FunctionModuleChannelReachesTheDataSource) {
    AddTestModule(Folder, "fun", "function", "short=Invert\n");
    StartUp(1024, 13);
    Settings.DisplayRatio = 1024.0 / Settings.PointsOnScreen;

    // The module is dropped onto channel C.
    const size_t c = size_t(Settings.PhysicalChannelCount);
    Settings.ChannelsOn[c] = 1;
    Settings.VirtualChannels[0] = 0;
    Bus.Broadcast(bmModuleChannelAssigned, int32_t(c), nullptr);

    TAcquisitionThread thread(Context());
    thread.Start();
    ServeUntil(Gui, [&] { return Screens.Count(bmScreenDataReady) >= 3; });
    thread.WaitFor();
    ASSERT_GE(Screens.Count(bmScreenDataReady), 3u);
    EXPECT_TRUE(Host.Module(0).Loaded);

    const TWaveform &a = Source.Waveforms()[0], &virtualC = Source.Waveforms()[c];
    ASSERT_FALSE(a.Empty());
    EXPECT_EQ(virtualC.First, a.First);
    EXPECT_EQ(virtualC.Last, a.Last);
    bool varies = false;
    for (int32_t i = a.First; i <= a.Last; ++i) {
        ASSERT_EQ(virtualC.Data[size_t(i)], 255 - a.Data[size_t(i)]) << i;
        varies = varies || a.Data[size_t(i)] != a.Data[size_t(a.First)];
    }
    EXPECT_TRUE(varies) << "the demonstration signal should not be flat";
    EXPECT_TRUE(Source.Waveforms()[c + 1].Empty()) << "channel D is off";

    // The module's row reached the settings of the data on screen.
    const TDeviceSettings &shown = Settings.ShownSettings();
    const double voltsPerDiv = Settings.Ranges[size_t(shown.Range[0])].VoltsPerDiv;
    ASSERT_EQ(shown.VerticalParams.size(), 2u);
    EXPECT_DOUBLE_EQ(VerticalParamsVoltsPerLevel(shown.VerticalParams[0].data()),
                     voltsPerDiv / Settings.LevelsPerDiv);
    EXPECT_DOUBLE_EQ(VerticalParamsGroundLevel(shown.VerticalParams[0].data()), shown.GroundPosition[0]);
}

// A window module writes and reads its settings and asks every screen answer from the acquisition thread
// while the user, in this thread, saves and loads settings, zooms, moves the cursors, changes the memory
// size and accepts the options: no two threads touch the settings document at once, every saved file is
// whole, and every screen span the module is told lies within the record it is handed.
TEST_F(TModuleRig, ModuleThreadBesideTheUsersSettingsAndScreenChanges) {
    const std::string module = AddTestModule(Folder, "win", "window", "short=Stress\nstress=3000\n");
    StartUp(8192, 13);
    // A view far into a long record: the memory size changes under it.
    Settings.DisplayStart = 6541;
    Settings.DisplayRatio = 1;
    Host.ExtraScreenActivate(0);

    TAcquisitionThread thread(Context());
    Settings.OnImported = [&] {
        BroadcastSettingsApplied(Bus);
        thread.SetForced();
    };
    thread.Start();

    const std::string exported = Folder + "/exported.st";
    auto passes = [&] { return TestModuleCount(module, "TestModuleStressPasses"); };
    const std::vector<std::function<void()>> actions = {
        [&] {
            ASSERT_TRUE(Settings.ExportSettings(exported));
            TXMLSettings check;
            ASSERT_TRUE(check.LoadFromFile(exported)) << "a saved file is whole";
        },
        [&] { EXPECT_TRUE(Settings.ImportSettings(exported)); },
        [&] {
            Settings.QuickViewOn = !Settings.QuickViewOn;
            Settings.QuickViewStart = Settings.QuickViewOn ? 700 : 0;
            Settings.DisplayRatio = Settings.DisplayRatio == 1 ? 16.384 : 1;
            Bus.Broadcast(bmZoomChanged, 0, nullptr);
        },
        [&] {
            Settings.SetVerCursorPos(0, Settings.GetVerCursorPos(0) == 10 ? 490 : 10);
            Settings.SetHorCursorPos(1, Settings.GetHorCursorPos(1) == 20 ? 200 : 20);
            Bus.Broadcast(bmVerCursorMoved, 0, nullptr);
        },
        [&] {
            const int32_t size = Settings.RequestedSettings().MemorySize == 8192 ? 1024 : 8192;
            Settings.RequestedSettings().MemorySize = size;
            Bus.Broadcast(bmMemorySizeChanged, 0, nullptr);
        },
        [&] {
            Settings.DisplayMode = (Settings.DisplayMode + 1) % 4;
            Settings.Options = std::make_unique<TOptions>(&Settings);
            BroadcastSettingsApplied(Bus);
        },
    };
    size_t done = 0;
    const bool enough = ServeUntil(
        Gui,
        [&] {
            actions[done++ % actions.size()]();
            Gui.ServePending();
            return done >= 4 * actions.size() && passes() >= 12;
        },
        120000);
    thread.WaitFor();
    EXPECT_TRUE(enough) << passes() << " module passes beside " << done << " user actions";
    EXPECT_EQ(TestModuleCount(module, "TestModuleScreenFaults"), 0);

    // The session's settings, the module's keys with them, reach the settings file whole.
    ASSERT_TRUE(Settings.SaveSettingsFile());
    TSettingsTarn next;
    ASSERT_TRUE(DemoInstrument(Device, next));
    next.SettingsFileName = Settings.SettingsFileName;
    next.LoadSettingsFile();
    int32_t key = -1;
    EXPECT_TRUE(next.ReadModuleInt("Stress", "stress/k999", key));
    EXPECT_EQ(key % 1000, 999);
}

} // namespace

} // namespace scope
