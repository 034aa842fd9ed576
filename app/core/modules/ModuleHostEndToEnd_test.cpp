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

TEST(ModuleHostEndToEnd, FunctionModuleChannelReachesTheDataSource) {
    const std::string folder = FreshTestFolder().string();
    AddTestModule(folder, "fun", "function", "short=Invert\n");

    TObjMasterTarn bus;
    TSettingsTarn settings;
    TDataSourceTarn source;
    TBusRecorder screens;
    screens.Answers[bmQueryQuickViewWidth] = 100;
    TModuleManagerTarn host;
    TDAO_DEMO device;
    TQueuedSynchronizer gui;
    ASSERT_TRUE(DemoInstrument(device, settings));
    settings.SettingsFileName = folder + "/settings.xml"; // absent: the defaults
    settings.RequestedSettings().MemorySize = 1024;
    settings.RequestedSettings().TimeBase = 13;
    settings.LoadSettingsFile();
    settings.DisplayRatio = 1024.0 / settings.PointsOnScreen;
    host.ModulesFolder = folder + "/modules";
    JoinBus(bus, settings, {&source, &host, &screens});
    bus.Broadcast(bmInitialize, 0, nullptr);
    bus.Broadcast(bmStartupComplete, 0, nullptr);
    ASSERT_EQ(host.ModuleCount(), 1);

    // The module is dropped onto channel C.
    const size_t c = size_t(settings.PhysicalChannelCount);
    settings.ChannelsOn[c] = 1;
    settings.VirtualChannels[0] = 0;
    bus.Broadcast(bmModuleChannelAssigned, int32_t(c), nullptr);

    TAcquisitionContext context;
    context.Settings = &settings;
    context.DataSource = &source;
    context.ModuleHost = &host;
    context.Bus = &bus;
    context.Device = &device;
    context.Synchronizer = &gui;
    context.ServePending = [&] { gui.ServePending(); };
    TAcquisitionThread thread(context);
    thread.Start();
    ServeUntil(gui, [&] { return screens.Count(bmScreenDataReady) >= 3; });
    thread.WaitFor();
    ASSERT_GE(screens.Count(bmScreenDataReady), 3u);
    EXPECT_TRUE(host.Module(0).Loaded);

    const TWaveform &a = source.Waveforms()[0], &virtualC = source.Waveforms()[c];
    ASSERT_FALSE(a.Empty());
    EXPECT_EQ(virtualC.First, a.First);
    EXPECT_EQ(virtualC.Last, a.Last);
    bool varies = false;
    for (int32_t i = a.First; i <= a.Last; ++i) {
        ASSERT_EQ(virtualC.Data[size_t(i)], 255 - a.Data[size_t(i)]) << i;
        varies = varies || a.Data[size_t(i)] != a.Data[size_t(a.First)];
    }
    EXPECT_TRUE(varies) << "the demonstration signal should not be flat";
    EXPECT_TRUE(source.Waveforms()[c + 1].Empty()) << "channel D is off";

    // The module's row reached the settings of the data on screen.
    const TDeviceSettings &shown = settings.ShownSettings();
    const double voltsPerDiv = settings.Ranges[size_t(shown.Range[0])].VoltsPerDiv;
    ASSERT_EQ(shown.VerticalParams.size(), 2u);
    EXPECT_DOUBLE_EQ(VerticalParamsVoltsPerLevel(shown.VerticalParams[0].data()),
                     voltsPerDiv / settings.LevelsPerDiv);
    EXPECT_DOUBLE_EQ(VerticalParamsGroundLevel(shown.VerticalParams[0].data()), shown.GroundPosition[0]);
}

// A window module writes and reads its settings and asks every screen answer from the acquisition thread
// while the user, in this thread, saves and loads settings, zooms, moves the cursors, changes the memory
// size and accepts the options: no two threads touch the settings document at once, every saved file is
// whole, and every screen span the module is told lies within the record it is handed.
TEST(ModuleHostEndToEnd, ModuleThreadBesideTheUsersSettingsAndScreenChanges) {
    const std::string folder = FreshTestFolder().string();
    const std::string module = AddTestModule(folder, "win", "window", "short=Stress\nstress=3000\n");

    TObjMasterTarn bus;
    TSettingsTarn settings;
    TDataSourceTarn source;
    TBusRecorder screens;
    screens.Answers[bmQueryQuickViewWidth] = 100;
    TModuleManagerTarn host;
    TDAO_DEMO device;
    TQueuedSynchronizer gui;
    ASSERT_TRUE(DemoInstrument(device, settings));
    settings.SettingsFileName = folder + "/settings.xml";
    settings.LoadSettingsFile();
    settings.RequestedSettings().MemorySize = 8192;
    settings.RequestedSettings().TimeBase = 13;
    // A view far into a long record: the memory size changes under it.
    settings.DisplayStart = 6541;
    settings.DisplayRatio = 1;
    host.ModulesFolder = folder + "/modules";
    JoinBus(bus, settings, {&source, &host, &screens});
    bus.Broadcast(bmInitialize, 0, nullptr);
    bus.Broadcast(bmStartupComplete, 0, nullptr);
    ASSERT_EQ(host.ModuleCount(), 1);
    host.ExtraScreenActivate(0);

    TAcquisitionContext context;
    context.Settings = &settings;
    context.DataSource = &source;
    context.ModuleHost = &host;
    context.Bus = &bus;
    context.Device = &device;
    context.Synchronizer = &gui;
    context.ServePending = [&] { gui.ServePending(); };
    TAcquisitionThread thread(context);
    settings.OnImported = [&] {
        BroadcastSettingsApplied(bus);
        thread.SetForced();
    };
    thread.Start();

    const std::string exported = folder + "/exported.st";
    auto passes = [&] { return TestModuleCount(module, "TestModuleStressPasses"); };
    const std::vector<std::function<void()>> actions = {
        [&] {
            ASSERT_TRUE(settings.ExportSettings(exported));
            TXMLSettings check;
            ASSERT_TRUE(check.LoadFromFile(exported)) << "a saved file is whole";
        },
        [&] { EXPECT_TRUE(settings.ImportSettings(exported)); },
        [&] {
            settings.QuickViewOn = !settings.QuickViewOn;
            settings.QuickViewStart = settings.QuickViewOn ? 700 : 0;
            settings.DisplayRatio = settings.DisplayRatio == 1 ? 16.384 : 1;
            bus.Broadcast(bmZoomChanged, 0, nullptr);
        },
        [&] {
            settings.SetVerCursorPos(0, settings.GetVerCursorPos(0) == 10 ? 490 : 10);
            settings.SetHorCursorPos(1, settings.GetHorCursorPos(1) == 20 ? 200 : 20);
            bus.Broadcast(bmVerCursorMoved, 0, nullptr);
        },
        [&] {
            const int32_t size = settings.RequestedSettings().MemorySize == 8192 ? 1024 : 8192;
            settings.RequestedSettings().MemorySize = size;
            bus.Broadcast(bmMemorySizeChanged, 0, nullptr);
        },
        [&] {
            settings.DisplayMode = (settings.DisplayMode + 1) % 4;
            settings.Options = std::make_unique<TOptions>(&settings);
            BroadcastSettingsApplied(bus);
        },
    };
    size_t done = 0;
    const bool enough = ServeUntil(
        gui,
        [&] {
            actions[done++ % actions.size()]();
            gui.ServePending();
            return done >= 4 * actions.size() && passes() >= 12;
        },
        120000);
    thread.WaitFor();
    EXPECT_TRUE(enough) << passes() << " module passes beside " << done << " user actions";
    EXPECT_EQ(TestModuleCount(module, "TestModuleScreenFaults"), 0);

    // The session's settings, the module's keys with them, reach the settings file whole.
    ASSERT_TRUE(settings.SaveSettingsFile());
    TSettingsTarn next;
    ASSERT_TRUE(DemoInstrument(device, next));
    next.SettingsFileName = settings.SettingsFileName;
    next.LoadSettingsFile();
    int32_t key = -1;
    EXPECT_TRUE(next.ReadModuleInt("Stress", "stress/k999", key));
    EXPECT_EQ(key % 1000, 999);
}

} // namespace

} // namespace scope
