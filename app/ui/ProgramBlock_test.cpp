/*
 * Tests the program block: the instance test, device search and caption as free functions, then
 * whole runs against fake device families, with a bus recorder and a settings file in a fresh
 * folder. The file-level Current pointer lets the templated Create functions build fakes from the
 * running test's TFamilies, so each test sets it before SearchDevice or Run and clears it
 * afterwards. TStartupRig turns the start-up's bus messages and the thread's first push into an
 * event list, and its loop serves events until that push. The runs cover start-up order, the
 * device question's answers, damaged driver libraries, a second copy, a broken link, end requests,
 * an unwritable settings file, exit() under the acquisition, and a simulated instrument that is
 * reopened.
 */
#include "ProgramBlock.h"

#include "MainForm.h"
#include "acquisition/DataSourceTarn.h"
#include "bus/ComponentsTarn.h"
#include "bus/ObjMasterTarn.h"
#include "dialogs/CommBrokenScreen.h"
#include "dialogs/SplashScreen.h"
#include "platform/ExitGuard.h"
#include "settings/SettingsTarn.h"
#include "settings/XMLSettings.h"
#include "testkit/BusRecorder.h"
#include "testkit/DamagedLibraries.h"
#include "testkit/FakeDevice.h"
#include "testkit/TestFolder.h"
#include "testkit/ui/QtTestKit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

namespace scope {

namespace {

// The own path's file name is "scope": a copy in another folder or in other case counts,
// "microscope" only ends alike, and an empty list counts nothing.
TEST(ProgramBlock, OtherInstanceIsTwoProcessesOfTheSameFileName) {
    const struct {
        const char *what;
        std::vector<std::string> running;
        bool other;
    } cases[] = {
        {"only this one", {"/opt/a/scope", "/usr/bin/bash"}, false},
        {"a second copy in another folder", {"/opt/a/scope", "/home/u/b/scope"}, true},
        {"case differs", {"/opt/a/scope", "/opt/b/SCOPE"}, true},
        {"a name that only ends alike", {"/opt/a/scope", "/usr/bin/microscope"}, false},
        {"no process list at all", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsOtherInstanceRunning(c.running, "/opt/a/scope"), c.other) << c.what;
}

struct TStatusLog : IStatusDisplay {
    void SetStatus(const std::string &text) override { Lines.push_back(text); }
    std::vector<std::string> Lines;
};

// A family table of doubles: each row creates a fake with its script.
struct TFamilies {
    std::vector<std::string> Log;
    std::vector<TFakeDevice::TScript> Scripts;
    std::vector<TDAO> Table;
    std::function<void()> OnFree;
    std::function<int32_t(int32_t)> OpenAnswer;
};
TFamilies *Current = nullptr;
// Row indexes the scripts of the test's TFamilies; Current must point at a live one whenever a
// family row is created, including during Run.
template <int Row> std::unique_ptr<TDriverAbstraction> Create(const std::string &) {
    auto device = std::make_unique<TFakeDevice>(Current->Scripts[Row], &Current->Log);
    device->OnFree = Current->OnFree;
    device->OpenAnswer = Current->OpenAnswer;
    return device;
}

// The cases are checked through the fakes' log: a family is freed as soon as it fails, and the
// search stops at the first opened device.
TEST(ProgramBlock, SearchTriesTheFamiliesInOrderAndKeepsTheFirstOpened) {
    TestApp();
    TFakeDevice::TScript noLib{drNoLibrary, false, {}, drOk, "P"};
    TFakeDevice::TScript allInUse{drOk, true, {{7, 0, 1}, {8, 1, 1}}, drOk, "T"};
    TFakeDevice::TScript empty{drOk, true, {}, drOk, "T"};
    TFakeDevice::TScript listed{drOk, true, {{7, 0, 1}, {9, 3, 0}, {11, 4, 0}}, drOk, "T", 1234};
    TFakeDevice::TScript notFound{drOk, false, {}, drDeviceNotFound, "V"};
    TFakeDevice::TScript plain{drOk, false, {}, drOk, "V", 55};
    TFakeDevice::TScript broken{drOk, false, {}, drCalibrationBroken, "V"};
    const struct {
        const char *what;
        std::vector<TFakeDevice::TScript> rows;
        std::string found; // name of the kept device, empty for none
        int32_t id;
        std::vector<std::string> log;
        size_t warnings;
    } cases[] = {
        {"nothing answers",
         {noLib, allInUse, notFound},
         "",
         0,
         {"load P", "free P", "load T", "enumerate T", "free T", "load V", "enumerate V", "open V -1",
          "free V"},
         0},
        {"empty enumeration goes on",
         {empty, plain},
         "V",
         0,
         {"load T", "enumerate T", "free T", "load V", "enumerate V", "open V -1"},
         0},
        {"the first free row is opened by its slot",
         {listed, plain},
         "T",
         9,
         {"load T", "enumerate T", "open T 3"},
         0},
        {"broken calibration is found, with one warning",
         {broken, plain},
         "V",
         0,
         {"load V", "enumerate V", "open V -1"},
         1},
    };
    for (const auto &c : cases) {
        TFamilies f;
        f.Scripts = c.rows;
        Current = &f;
        // Each row gets its own Create<i> and series name; only as many rows as the case has
        // scripts are used.
        TDAO creators[] = {
            {&Create<0>, "Pellan series"}, {&Create<1>, "Tarnel series"}, {&Create<2>, "Vaskel series"}};
        for (size_t i = 0; i < c.rows.size(); ++i)
            f.Table.push_back(creators[i]);
        TStatusLog status;
        TScriptedMessages messages;
        TFoundDevice found = SearchDevice(f.Table, "/nowhere/", status, messages);
        EXPECT_EQ(found.Device ? found.Device->GetDeviceName() : "", c.found) << c.what;
        EXPECT_EQ(found.EnumeratedID, c.id) << c.what;
        EXPECT_EQ(f.Log, c.log) << c.what;
        // Only the broken-calibration case warns, once, with the text checked below.
        ASSERT_EQ(messages.Log.size(), c.warnings) << c.what;
        if (c.warnings) {
            EXPECT_EQ(messages.Log[0].Kind, TMsgKind::Warning);
            EXPECT_EQ(messages.Log[0].Text,
                      "Calibration data in the device are broken. All measurements will be "
                      "inaccurate.\r\nPlease contact manufacturer for support.");
        }
        // The first status line names the first family even when its library is absent; the last
        // is the closing line.
        ASSERT_FALSE(status.Lines.empty());
        EXPECT_EQ(status.Lines.front(), "Checking and initializing " + f.Table[0].SeriesName + " ...");
        EXPECT_EQ(status.Lines.back(), "All devices checked.") << c.what;
        // Freed here, while Current still points at f, so the fake's free is logged into the
        // case's own log.
        found.Device.reset();
    }
    Current = nullptr;
}

TEST(ProgramBlock, CaptionShowsTheSerialNumberOnlyForAnEnumeratedDevice) {
    TFakeDevice device({drOk, false, {}, drOk, "HS3", 27123}, nullptr);
    EXPECT_EQ(DeviceCaption(device, 0), "HS3");
    EXPECT_EQ(DeviceCaption(device, 9), "HS3 (SN:27123)");
}

} // namespace

namespace {

// A run of the program block against doubles: a recorder on the bus, a settings file of the test's
// making, the device log.
struct TStartupRig {
    TScriptedMessages Messages;
    std::vector<std::string> Log;
    std::string Folder;
    std::string SettingsFile;
    std::vector<std::string> Events;
    bool LoopEntered = false;
    std::string CaptionInLoop;
    // The splash form while the main form is built, and whether one is left once the loop runs.
    std::string SplashStatusAtForm;
    bool SplashInLoop = false;

    // Found by type among the top-level widgets; null once StartUp has freed the splash.
    static TSplashForm *Splash() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *splash = qobject_cast<TSplashForm *>(w))
                return splash;
        return nullptr;
    }

    // The start-up's own messages, and the first push of the acquisition thread (which announces the
    // ground level of every channel), as events.
    TBusRecorder Recorder;
    bool ThreadSeen = false;
    // Ground-level messages only mark the thread's first push, recorded once; the others become
    // "bus <n>", with stage, grid intensity and any difference between requested and shown time
    // base for settings-applied, and points on screen for initialize.
    void Note(TSettingsTarn &s, int32_t Msg, int32_t Param) {
        if (Msg == bmGroundLevelChanged) {
            if (!ThreadSeen)
                Events.push_back("thread pushed");
            ThreadSeen = true;
            return;
        }
        std::string e = "bus " + std::to_string(Msg);
        if (Msg == bmSettingsApplied)
            e += "." + std::to_string(Param) + " intensity " + std::to_string(s.GridIntensity) +
                 (s.RequestedSettings().TimeBase == s.ShownSettings().TimeBase ? "" : " copies differ");
        if (Msg == bmInitialize)
            e += " points " + std::to_string(s.PointsOnScreen);
        Events.push_back(e);
    }

    // Each rig gets a fresh folder by name, so runs do not share a settings file.
    explicit TStartupRig(const std::string &name) {
        TestApp();
        Folder = FreshTestFolder(name).string();
        SettingsFile = Folder + "/settings.xml";
    }

    TProgramEnvironment Environment(std::vector<TDAO> families) {
        TProgramEnvironment env;
        env.Messages = &Messages;
        env.RunningExecutables = {"/opt/scope/scope", "/bin/bash"};
        env.OwnExecutable = "/opt/scope/scope";
        env.ProgramFolder = Folder + "/";
        env.Families = std::move(families);
        env.CreateDemonstration = [this] {
            return std::make_unique<TFakeDevice>(TFakeDevice::TScript{drOk, false, {}, drOk, "Demo"}, &Log);
        };
        // Runs before the device search, so the recorder is on the bus before the initialize
        // message and the settings file is redirected before it is read.
        env.MainFormCreated = [this](TMainForm &form) {
            if (TSplashForm *splash = Splash())
                SplashStatusAtForm = splash->isVisible() ? splash->Label1->text().toStdString() : "hidden";
            form.SettingsTarn1().SettingsFileName = SettingsFile;
            Recorder.Only = {bmInitialize, bmSettingsApplied, bmStartupComplete, bmGroundLevelChanged};
            Recorder.OnMessage = [this, &form](int32_t Msg, int32_t Param, void *) {
                Note(form.SettingsTarn1(), Msg, Param);
            };
            Recorder.SetObjMaster(&form.ObjMasterTarn1());
        };
        // Never enters exec: it serves events until the thread's first push and returns, which
        // ends the run.
        env.RunMessageLoop = [this] {
            LoopEntered = true;
            Events.push_back("loop");
            SplashInLoop = Splash() != nullptr;
            // Serve the GUI thread's queue until the acquisition thread has made its first push.
            ProcessEventsUntil([this] { return ThreadSeen; }, 30000);
            // The active window may be none; the main form's own title, if found, overwrites it.
            if (QWidget *w = QApplication::activeWindow())
                CaptionInLoop = w->windowTitle().toStdString();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TMainForm *>(w))
                    CaptionInLoop = form->windowTitle().toStdString();
        };
        return env;
    }
};

std::vector<std::string> Expected(const std::string &intensity) {
    std::vector<std::string> e{"bus 1 points 500"};
    for (int stage = 0; stage < 10; ++stage)
        e.push_back("bus 7." + std::to_string(stage) + " intensity " + intensity);
    e.push_back("bus 42");
    return e;
}

const char *const Question =
    "Unable to find supported device. Do you want software to search again (otherwise the "
    "demonstration mode runs)?";

TEST(ProgramBlock, StartUpRunsItsStepsInOrderAndShutDownSavesTheSettings) {
    TStartupRig rig("order");
    // A settings file of the test's making: read after message 1, before the ten stages.
    {
        TSettingsTarn stored;
        stored.SetDefaultCapabilities();
        stored.GridIntensity = 0.375;
        stored.SettingsFileName = rig.SettingsFile;
        stored.SaveSettingsFile();
    }
    TFamilies f;
    f.Scripts = {{drOk, false, {}, drOk, "Found", 3}};
    // Shut-down order: the thread has ended and the settings are on disk before the device goes.
    const auto written = std::filesystem::last_write_time(rig.SettingsFile);
    bool savedBeforeFree = false;
    f.OnFree = [&] {
        // The thread must also have pushed by then, so the device was freed only after the
        // acquisition ran.
        savedBeforeFree = std::filesystem::last_write_time(rig.SettingsFile) != written && rig.ThreadSeen;
    };
    Current = &f;
    TProgramBlock program(rig.Environment({{&Create<0>, "Pellan series"}}));
    EXPECT_TRUE(program.Run());
    Current = nullptr;
    // The stored intensity in every stage shows the file was read before the first stage.
    std::vector<std::string> expected = Expected(std::to_string(0.375));
    expected.push_back("loop");
    expected.push_back("thread pushed");
    EXPECT_EQ(rig.Events, expected);
    EXPECT_EQ(rig.CaptionInLoop, "Found");
    EXPECT_EQ(rig.SplashStatusAtForm, "Creating basic structures ...");
    EXPECT_FALSE(rig.SplashInLoop) << "the splash form is freed before the message loop";
    EXPECT_TRUE(rig.Messages.Log.empty());
    // The found device is loaded, enumerated and opened once, asked for capabilities once and
    // freed once at shut-down.
    EXPECT_EQ(f.Log, (std::vector<std::string>{"load Found", "enumerate Found", "open Found -1",
                                               "capabilities Found", "free Found"}));
    EXPECT_EQ(DeviceObject, nullptr);
    EXPECT_TRUE(savedBeforeFree);
}

TEST(ProgramBlock, QuestionAnswersSearchAgainRunTheDemonstrationOrAbort) {
    const struct {
        const char *what;
        std::deque<TMsgButton> answers;
        size_t questions;
        bool loop;
        bool demoWarning;
    } cases[] = {
        {"No runs the demonstration", {mbNo}, 1, true, true},
        {"Yes searches again, then No", {mbYes, mbNo}, 2, true, true},
        {"Abort finishes start-up without the loop", {mbAbort}, 1, false, false},
    };
    for (const auto &c : cases) {
        // The folder name is made from the case, so each case starts without a settings file.
        TStartupRig rig(std::string("answers_") + std::to_string(c.questions) + (c.loop ? "l" : "a"));
        rig.Messages.Answers = c.answers;
        TFamilies f;
        // The only family has no library, so every search fails and asks the question.
        f.Scripts = {{drNoLibrary, false, {}, drOk, "P"}};
        Current = &f;
        TProgramBlock program(rig.Environment({{&Create<0>, "Pellan series"}}));
        EXPECT_TRUE(program.Run()) << c.what;
        Current = nullptr;
        size_t questions = 0;
        bool warned = false;
        for (const auto &m : rig.Messages.Log) {
            if (m.Text == Question) {
                ++questions;
                EXPECT_EQ(m.Kind, TMsgKind::Error);
                EXPECT_EQ(m.Buttons, unsigned(mbYes | mbNo | mbAbort));
            }
            warned =
                warned || (m.Kind == TMsgKind::Warning &&
                           m.Text == "Application will run in demonstration mode.\r\nPlease note, that the "
                                     "simulation of the measurement in this mode may differ from real "
                                     "measurement.");
        }
        EXPECT_EQ(questions, c.questions) << c.what;
        EXPECT_EQ(warned, c.demoWarning) << c.what;
        EXPECT_EQ(rig.LoopEntered, c.loop) << c.what;
        // TerminateRequested is set only in the Abort case, the one without a loop.
        EXPECT_EQ(program.TerminateRequested(), !c.loop) << c.what;
        // Start-up went through to message 42 on the demonstration device, and the settings were saved.
        ASSERT_GE(rig.Events.size(), 12u) << c.what;
        EXPECT_EQ(rig.Events[11], "bus 42") << c.what;
        // The demonstration device is not enumerated: load, open with -1, capabilities, free, in
        // each case.
        EXPECT_EQ(rig.Log,
                  (std::vector<std::string>{"load Demo", "open Demo -1", "capabilities Demo", "free Demo"}))
            << c.what;
        if (c.loop) {
            EXPECT_EQ(rig.CaptionInLoop, "Demo");
        }
        EXPECT_TRUE(std::filesystem::exists(rig.SettingsFile)) << c.what;
    }
}

// Driver libraries cut short in the program folder: every family finds nothing, No runs the demonstration,
// and the settings file is read and written back with what it held.
TEST(ProgramBlock, DamagedDriverLibrariesFallBackToTheDemonstrationWithTheSettingsKept) {
    // Each damaged copy of a real driver library is written under all three driver file names, so
    // no family can open.
    for (const TDamagedLibrary &d : DamagedCopies(std::string(PROGRAM_FOLDER) + "/pellexdrv.so")) {
        SCOPED_TRACE(d.Name);
        TStartupRig rig("damaged_" + d.Name);
        for (const char *file : {"pellexdrv.so", "tarneldrv.so", "vaskeldrv.so"})
            WriteBytes(rig.Folder + "/" + file, d.Bytes);
        {
            TSettingsTarn stored;
            stored.SetDefaultCapabilities();
            stored.GridIntensity = 0.375;
            stored.SettingsFileName = rig.SettingsFile;
            stored.SaveSettingsFile();
        }
        rig.Messages.Answers = {mbNo};
        // The program's real family table, loading from the rig's folder.
        const auto &families = DeviceFamilies();
        TProgramBlock program(rig.Environment({families.begin(), families.end()}));
        EXPECT_TRUE(program.Run());

        ASSERT_FALSE(rig.Messages.Log.empty());
        EXPECT_EQ(rig.Messages.Log[0].Text, Question);
        EXPECT_TRUE(rig.LoopEntered);
        EXPECT_EQ(rig.CaptionInLoop, "Demo");
        std::vector<std::string> expected = Expected(std::to_string(0.375));
        // Only the start-up prefix is compared; the thread's push follows it.
        ASSERT_GE(rig.Events.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(rig.Events.begin(), rig.Events.begin() + expected.size()),
                  expected);
        TSettingsTarn reread;
        reread.SetDefaultCapabilities();
        reread.SettingsFileName = rig.SettingsFile;
        reread.LoadSettingsFile();
        // The value the test stored survives the demonstration run's save.
        EXPECT_EQ(reread.GridIntensity, 0.375);
    }
}

TEST(ProgramBlock, SecondCopyEndsBeforeAnyFormWithItsMessage) {
    TStartupRig rig("second");
    // No families are needed: the run stops at the instance test.
    TProgramEnvironment env = rig.Environment({});
    env.RunningExecutables = {"/opt/scope/scope", "/home/u/copy/scope"};
    TProgramBlock program(std::move(env));
    EXPECT_FALSE(program.Run());
    ASSERT_EQ(rig.Messages.Log.size(), 1u);
    EXPECT_EQ(rig.Messages.Log[0].Kind, TMsgKind::Error);
    EXPECT_EQ(rig.Messages.Log[0].Text,
              "Other instance of the application is already running. Please use the other "
              "one to control oscilloscope.");
    // No events and no file: no form was built and nothing was saved.
    EXPECT_TRUE(rig.Events.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.SettingsFile));
}

TEST(ProgramBlock, ExitOnABrokenLinkEndsTheProgramWithoutTheQuestionAndKeepsTheSettings) {
    TStartupRig rig("broken");
    TFamilies f;
    TFakeDevice::TScript script{drOk, false, {}, drOk, "Found"};
    script.LinkUp = false;
    f.Scripts = {script};
    // Opened at start-up, then never again.
    int opens = 0;
    // The first open (start-up) succeeds and every reopen fails, so the broken-link form stays
    // until its button is clicked.
    f.OpenAnswer = [&](int32_t) { return ++opens == 1 ? drOk : drDeviceNotFound; };
    Current = &f;
    TProgramEnvironment env = rig.Environment({{&Create<0>, "Pellan series"}});
    bool formSeen = false;
    env.RunMessageLoop = [&] {
        // Exit once the form has tried to reopen the device twice.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *broken = qobject_cast<TCommBrokenForm *>(w); broken && broken->isVisible()) {
                    formSeen = true;
                    // opens counts the start-up open, so 3 means two reopen attempts have failed
                    // before the button ends the program.
                    if (opens >= 3)
                        broken->Button1->click();
                }
        });
        watch.start(50);
        QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
        // The form's exit ends the loop with 0; the 30 s timer gives 1.
        EXPECT_EQ(QApplication::exec(), 0);
    };
    // Set false before and after, so no other test starts with it set.
    TMainForm::CloseWithoutQuestion = false;
    TProgramBlock program(std::move(env));
    EXPECT_TRUE(program.Run());
    Current = nullptr;
    EXPECT_TRUE(formSeen);
    EXPECT_TRUE(TMainForm::CloseWithoutQuestion);
    EXPECT_TRUE(rig.Messages.Log.empty()) << "no exit question";
    EXPECT_TRUE(std::filesystem::exists(rig.SettingsFile));
    EXPECT_GE(opens, 3);
    // The same device object was reopened: one load, one free.
    EXPECT_EQ(std::count(f.Log.begin(), f.Log.end(), "load Found"), 1);
    EXPECT_EQ(std::count(f.Log.begin(), f.Log.end(), "free Found"), 1);
    TMainForm::CloseWithoutQuestion = false;
}

// Message boxes that request the end while they are shown, as a SIGTERM that comes during the box does.
struct TEndingMessages : TScriptedMessages {
    std::function<void()> WhileShown;
    TMsgButton Show(TMsgKind kind, const std::string &caption, const std::string &text, unsigned buttons,
                    TMsgButton defaultButton) override {
        // WhileShown runs before the scripted answer, so RequestEnd has set Terminate by the time
        // FindDevice reads the answer.
        if (WhileShown)
            WhileShown();
        return TScriptedMessages::Show(kind, caption, text, buttons, defaultButton);
    }
};

// An exit made while no main loop runs stays until that loop next starts: dialogs of later tests would end
// at once.
void ForgetEnd() {
    // The queued exit ends this exec whether or not an earlier exit was still pending, so the next
    // exec starts clean.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

TEST(ProgramBlock, EndRequestedAtTheDeviceQuestionFinishesStartUpAsAbortWhateverTheBoxAnswered) {
    // Each answer, Yes too, must act as Abort; the second answer, mbAbort, is there only for a
    // second question.
    for (TMsgButton answer : {mbYes, mbNo, mbAbort}) {
        TStartupRig rig("end_at_question_" + std::to_string(answer));
        TFamilies f;
        f.Scripts = {{drNoLibrary, false, {}, drOk, "P"}};
        Current = &f;
        TEndingMessages messages;
        messages.Answers = {answer, mbAbort};
        TProgramEnvironment env = rig.Environment({{&Create<0>, "Pellan series"}});
        env.Messages = &messages;
        TProgramBlock program(std::move(env));
        messages.WhileShown = [&] { program.RequestEnd(); };
        EXPECT_TRUE(program.Run()) << answer;
        Current = nullptr;
        // One question, no demonstration notice, no loop; start-up done and the settings saved.
        ASSERT_EQ(messages.Log.size(), 1u) << answer;
        EXPECT_EQ(messages.Log[0].Text, Question) << answer;
        EXPECT_FALSE(rig.LoopEntered) << answer;
        EXPECT_TRUE(program.TerminateRequested()) << answer;
        ASSERT_GE(rig.Events.size(), 12u) << answer;
        EXPECT_EQ(rig.Events[11], "bus 42") << answer;
        EXPECT_TRUE(std::filesystem::exists(rig.SettingsFile)) << answer;
        // StopAndSave(true) in ShutDown disarmed the guard.
        EXPECT_FALSE(platform::ExitGuardArmed()) << answer;
        ForgetEnd();
    }
}

TEST(ProgramBlock, EndRequestedInTheLoopOrUnderAModalDialogEndsInOrderWithoutTheQuestion) {
    for (bool underDialog : {false, true}) {
        TStartupRig rig(underDialog ? "end_under_dialog" : "end_in_loop");
        TFamilies f;
        f.Scripts = {{drOk, false, {}, drOk, "Found"}};
        Current = &f;
        TProgramEnvironment env = rig.Environment({{&Create<0>, "Pellan series"}});
        TProgramBlock *target = nullptr;
        bool armedInLoop = false, dialogEnded = false;
        int loopResult = -1;
        env.RunMessageLoop = [&] {
            armedInLoop = platform::ExitGuardArmed();
            // Queued, so it runs inside the exec started below.
            QTimer::singleShot(0, [&] {
                if (!underDialog) {
                    target->RequestEnd();
                    return;
                }
                QDialog dialog;
                // Queued inside the dialog's own loop; RequestEnd's exit ends that loop and the
                // outer one, so dialogEnded is set and exec returns 0.
                QTimer::singleShot(0, [&] { target->RequestEnd(); });
                dialog.exec();
                dialogEnded = true;
            });
            // Only a request that is not honoured reaches this.
            QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
            loopResult = QApplication::exec();
        };
        TProgramBlock program(std::move(env));
        target = &program;
        EXPECT_TRUE(program.Run());
        Current = nullptr;
        EXPECT_EQ(loopResult, 0) << underDialog;
        EXPECT_EQ(dialogEnded, underDialog);
        EXPECT_TRUE(armedInLoop) << "the acquisition thread runs in the loop";
        EXPECT_FALSE(platform::ExitGuardArmed()) << "the thread has stopped";
        EXPECT_TRUE(rig.Messages.Log.empty()) << "no exit question";
        EXPECT_TRUE(std::filesystem::exists(rig.SettingsFile));
        // The device is the last thing freed.
        EXPECT_EQ(f.Log.back(), "free Found");
    }
}

const char *const Unsaved = "Unable to save settings. Please check if the settings.xml is not read-only.";

// settings.xml cannot be written: a folder in its place, which stops root too. A user who ends the program
// sees the box and answers it; an end requested from outside (a session that ends), where no one may be
// there to answer one, tells the error output with the cause and does not wait.
TEST(ProgramBlock, FailedExitSaveIsABoxForTheUserAndTheErrorOutputForAnEndFromOutside) {
    enum class TEnd { FileExit, AbortAtQuestion, RequestInLoop, RequestAtQuestion };
    const struct {
        const char *what;
        TEnd end;
        bool box;
    } cases[] = {
        {"File > Exit", TEnd::FileExit, true},
        {"Abort at the device question", TEnd::AbortAtQuestion, true},
        {"end requested in the loop", TEnd::RequestInLoop, false},
        {"end requested at the device question", TEnd::RequestAtQuestion, false},
    };
    // settings.xml is a directory, so the cause is strerror(EISDIR).
    const std::string reported = std::string("Error: ") + Unsaved + " (" + std::strerror(EISDIR) + ")\n";
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TStartupRig rig("unwritable_" + std::to_string(n++));
        // A directory in the file's place makes every save fail.
        std::filesystem::create_directory(rig.SettingsFile);
        const bool atQuestion = c.end == TEnd::AbortAtQuestion || c.end == TEnd::RequestAtQuestion;
        TFamilies f;
        // The at-question cases use a family without a library, so the question is asked.
        f.Scripts = {{atQuestion ? drNoLibrary : drOk, false, {}, drOk, "Found"}};
        Current = &f;
        TEndingMessages messages;
        if (c.end == TEnd::AbortAtQuestion)
            messages.Answers = {mbAbort};
        TProgramEnvironment env = rig.Environment({{&Create<0>, "Pellan series"}});
        env.Messages = &messages;
        TProgramBlock *target = nullptr;
        // Keeps the rig's loop to serve events until the acquisition runs.
        env.RunMessageLoop = [&, serve = env.RunMessageLoop] {
            serve(); // until the acquisition runs
            QTimer::singleShot(0, [&] {
                if (c.end == TEnd::RequestInLoop) {
                    target->RequestEnd();
                    return;
                }
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *form = qobject_cast<TMainForm *>(w))
                        form->Exit1->trigger(); // the exit question is answered Yes, its default
            });
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            limit.start(30000);
            EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
        };
        TMainForm::CloseWithoutQuestion = false;
        TProgramBlock program(std::move(env));
        target = &program;
        if (c.end == TEnd::RequestAtQuestion)
            messages.WhileShown = [&] { program.RequestEnd(); };
        testing::internal::CaptureStderr();
        EXPECT_TRUE(program.Run());
        const std::string errorOutput = testing::internal::GetCapturedStderr();
        Current = nullptr;
        // This case never ran a loop, so RequestEnd's exit is still pending.
        if (c.end == TEnd::RequestAtQuestion)
            ForgetEnd();

        EXPECT_EQ(rig.LoopEntered, !atQuestion);
        std::vector<TScriptedMessages::Shown> boxes;
        std::copy_if(messages.Log.begin(), messages.Log.end(), std::back_inserter(boxes),
                     [](const TScriptedMessages::Shown &m) { return m.Text == Unsaved; });
        EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box && !boxes.empty()) {
            EXPECT_EQ(boxes[0].Kind, TMsgKind::Error);
            EXPECT_EQ(boxes[0].Caption, "Error");
            EXPECT_EQ(boxes[0].Buttons, unsigned(mbOK));
        }
        // The text reaches stderr exactly in the cases that show no box.
        EXPECT_EQ(errorOutput.find(Unsaved) != std::string::npos, !c.box) << errorOutput;
        if (!c.box) {
            EXPECT_NE(errorOutput.find(reported), std::string::npos) << errorOutput;
        }
        // The directory is left as it was.
        EXPECT_TRUE(std::filesystem::is_directory(rig.SettingsFile));
    }
}

// Runs the program and, once the acquisition runs, changes a setting and calls exit() from the GUI thread
// as the toolkit does when its display goes: the thread's next call to the GUI thread is never served.
void ExitUnderTheAcquisition(TStartupRig &rig) {
    TFamilies f;
    f.Scripts = {{drOk, false, {}, drOk, "Found"}};
    Current = &f;
    TProgramEnvironment env = rig.Environment({{&Create<0>, "Pellan series"}});
    env.RunMessageLoop = [serve = env.RunMessageLoop] {
        serve(); // until the thread has pushed: it runs
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TMainForm *>(w))
                form->SettingsTarn1().GridIntensity = 0.25;
        // exit() from the GUI thread, as the toolkit does, runs the exit guard's last step while
        // the thread still runs.
        std::exit(1);
    };
    TProgramBlock program(std::move(env));
    program.Run();
}

// The thread is stopped and the session's settings are saved before the process leaves with the
// toolkit's status.
TEST(ProgramBlockDeathTest, ExitUnderTheAcquisitionSavesTheSessionsSettingsFirst) {
    // The threadsafe style runs the test again in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TStartupRig rig("lost_display");
    // The child process runs this test again with a folder of its own: it is told the parent's file.
    const char *const parentsFile = "SCOPE_TEST_PARENTS_SETTINGS";
    // Only the parent sets the variable, so the child writes to the parent's file, which the
    // parent reads after the child has exited.
    if (!std::getenv(parentsFile))
        setenv(parentsFile, rig.SettingsFile.c_str(), 1);
    rig.SettingsFile = std::getenv(parentsFile);
    EXPECT_EXIT(ExitUnderTheAcquisition(rig), testing::ExitedWithCode(1), "");
    unsetenv(parentsFile);
    TXMLSettings saved;
    ASSERT_TRUE(saved.LoadFromFile(rig.SettingsFile)) << "no settings file";
    EXPECT_EQ(saved.ReadFloat("/visual/screen/grid/intensity", 0), 0.25);
}

// The display gone and settings.xml unwritable: the failure is told on the error output with its cause.
TEST(ProgramBlockDeathTest, ExitUnderTheAcquisitionTellsAFailedSaveWithItsCause) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TStartupRig rig("lost_display_unwritable");
    std::filesystem::create_directory(rig.SettingsFile);
    // The pattern is a regular expression, hence the escaped dots and brackets.
    EXPECT_EXIT(ExitUnderTheAcquisition(rig), testing::ExitedWithCode(1),
                "Error: Unable to save settings\\. Please check if the settings\\.xml is not read-only\\. "
                "\\(Is a directory\\)");
}

// The simulated instrument's test controls, from the library the driver loads.
struct TSimControls {
    // Handle is declared first, so it is set before the Bind initialisers below use it.
    void *Handle = dlopen(PROGRAM_FOLDER "/pellusb.so", RTLD_NOW | RTLD_LOCAL);
    template <typename F> F Bind(const char *name) { return reinterpret_cast<F>(dlsym(Handle, name)); }
    void (*Reset)() = Bind<void (*)()>("sim_Reset");
    void (*SetModel)(int32_t) = Bind<void (*)(int32_t)>("sim_SetModel");
    void (*SetLinkUp)(int32_t) = Bind<void (*)(int32_t)>("sim_SetLinkUp");
    int32_t (*ReadLog)(int32_t *, int32_t) = Bind<int32_t (*)(int32_t *, int32_t)>("sim_ReadRegisterLog");
    void (*ClearLog)() = Bind<void (*)()>("sim_ClearRegisterLog");
    void (*LogWrites)(int32_t) = Bind<void (*)(int32_t)>("sim_LogRegisterWrites");
    // Logging off and a reset before closing, so later tests find the simulation plain.
    ~TSimControls() {
        if (Handle) {
            LogWrites(0);
            Reset();
            dlclose(Handle);
        }
    }
    // The registers written since the log was last cleared.
    std::set<int32_t> Written() {
        // ReadLog with no buffer is taken as the entry count; each entry is three cells, of which
        // the first is the register.
        std::vector<int32_t> cells(size_t(3 * std::max(ReadLog(nullptr, 0), 0)));
        ReadLog(cells.data(), int32_t(cells.size() / 3));
        std::set<int32_t> registers;
        for (size_t i = 0; i < cells.size(); i += 3)
            registers.insert(cells[i]);
        return registers;
    }
};

std::unique_ptr<TDriverAbstraction> CreatePellan(const std::string &) {
    return std::make_unique<TDAO_Pellan>(PROGRAM_FOLDER);
}

TEST(ProgramBlock, ReopenedInstrumentIsSentEverySettingAgain) {
    TSimControls sim;
    ASSERT_NE(sim.Handle, nullptr) << dlerror();
    sim.Reset();
    // Log writes from a cleared log, so beforeBreak holds everything start-up, the first push and
    // the polls wrote.
    sim.SetModel(1);
    sim.LogWrites(1);
    sim.ClearLog();
    TStartupRig rig("reopen");
    TProgramEnvironment env = rig.Environment({{&CreatePellan, "Pellan series"}});
    std::set<int32_t> beforeBreak, afterReopen;
    bool formSeen = false, formGone = false;
    env.RunMessageLoop = [&] {
        auto serveUntil = [&](const std::function<bool()> &done) { return ProcessEventsUntil(done, 30000); };
        // Everything written before the break is written again.
        auto rewritten = [&] {
            const std::set<int32_t> now = sim.Written();
            return std::includes(now.begin(), now.end(), beforeBreak.begin(), beforeBreak.end());
        };
        TCommBrokenForm *broken = nullptr;
        auto shown = [&] {
            broken = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TCommBrokenForm *>(w); f && f->isVisible())
                    broken = f;
            return broken != nullptr;
        };
        ASSERT_TRUE(serveUntil([&] { return rig.ThreadSeen; }));
        // Print and About come with the program block.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TMainForm *>(w)) {
                EXPECT_TRUE(form->Print1->isEnabled());
                EXPECT_TRUE(form->About1->isEnabled());
            }
        // Start-up, the first push and polls have reached the instrument once a record is shown.
        ASSERT_TRUE(serveUntil([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TMainForm *>(w))
                    return !form->DataSourceTarn1().Waveforms().empty() &&
                           !form->DataSourceTarn1().Waveforms()[0].Empty();
            return false;
        }));
        // The break is seen by the thread's next poll; the form then runs its own loop in this thread,
        // where the watch sees it.
        QTimer watch;
        // Fires inside the broken-link form's own loop, which runs in this thread while the
        // acquisition thread waits.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (formSeen || !shown())
                return;
            formSeen = true;
            // The thread waits for the form now: the instrument is ours alone.
            beforeBreak = sim.Written();
            sim.ClearLog();
            sim.SetLinkUp(1);
        });
        watch.start(50);
        // The link goes down after the watch is running, so the form is caught on its first
        // showing.
        sim.SetLinkUp(0);
        serveUntil([&] { return formSeen; });
        formGone = serveUntil([&] { return !shown(); });
        // Waits until every earlier register is written again, or 30 s pass.
        serveUntil(rewritten);
    };
    TProgramBlock program(std::move(env));
    EXPECT_TRUE(program.Run());
    ASSERT_TRUE(formSeen);
    EXPECT_TRUE(formGone) << "the form closes once the instrument answers again";
    // Read after Run, so it holds everything written from the reopening to the end.
    afterReopen = sim.Written();
    ASSERT_FALSE(beforeBreak.empty());
    // Everything start-up and the first push had written is written again after the reopening.
    std::vector<int32_t> missing;
    std::set_difference(beforeBreak.begin(), beforeBreak.end(), afterReopen.begin(), afterReopen.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " registers not written again, first " << missing[0];
    EXPECT_TRUE(rig.Messages.Log.empty());
}

} // namespace

} // namespace scope
