/*
 * Runs the program from start to end: it refuses a second copy, builds the splash and main form,
 * wires the dialogs, finds a device or falls back to the demonstration device, takes every
 * component through the bus start-up messages, starts the acquisition thread, runs the caller's
 * message loop and shuts down. Run calls StartUp, FindDevice (inside StartUp) and StartAcquisition
 * in that order, and ShutDown follows even when Terminate skipped the loop. The exit guard's last
 * step and ShutDown both end in StopAndSave, so the settings are saved whichever way the process
 * ends.
 */
#include "ProgramBlock.h"

#include "MainForm.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DataSourceTarn.h"
#include "bus/ObjMasterTarn.h"
#include "dialogs/AboutScreen.h"
#include "dialogs/CommBrokenScreen.h"
#include "dialogs/ManageExportsAsImageScreen.h"
#include "dialogs/ManageExportsScreen.h"
#include "dialogs/OptionsForm.h"
#include "dialogs/SplashScreen.h"
#include "modules/ModuleManagerTarn.h"
#include "platform/ExitGuard.h"
#include "platform/Platform.h"
#include "platform/QtSynchronizer.h"
#include "platform/UserMessages.h"
#include "print/ScreenPrint.h"
#include "settings/SettingsTarn.h"

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace scope {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127, such as those of a
// UTF-8 path.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

const char *const CheckingFamily = "Checking and initializing %s ...";
const char *const AllChecked = "All devices checked.";
const char *const CalibrationBroken = "Calibration data in the device are broken. All measurements will be "
                                      "inaccurate.\r\nPlease contact manufacturer for support.";

const char *const OtherInstance =
    "Other instance of the application is already running. Please use the other "
    "one to control oscilloscope.";
const char *const CreatingStructures = "Creating basic structures ...";
const char *const SearchAgainQuestion =
    "Unable to find supported device. Do you want software to search again "
    "(otherwise the demonstration mode runs)?";
const char *const DemonstrationMode =
    "Application will run in demonstration mode.\r\nPlease note, that the "
    "simulation of the measurement in this mode may differ from real measurement.";

// Messages once the toolkit has gone or no one may be there to answer them: on the error output, each
// taken as answered with its default.
class TErrorOutputMessages : public IUserMessages {
public:
    // Prints caption and text as one line and returns the default button, so a question asked with
    // no one there goes on as if its default were chosen, without waiting.
    TMsgButton Show(TMsgKind, const std::string &caption, const std::string &text, unsigned,
                    TMsgButton defaultButton) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return defaultButton;
    }
    void ErrorWithCause(const std::string &text, const std::string &cause) override {
        // With no cause the text is passed to Error; with one, the cause follows in brackets, e.g.
        // "Error: Unable to save settings. ... (Is a directory)".
        if (cause.empty())
            Error(text);
        else
            std::fprintf(stderr, "Error: %s (%s)\n", text.c_str(), cause.c_str());
    }
};
// One shared instance; StopAndSave points the settings' Messages at it, so it must live as long as
// any save can run.
TErrorOutputMessages ErrorOutput;

// Replaces only the first "%s": Format(CheckingFamily, "Tarnel series") gives "Checking and
// initializing Tarnel series ...". A pattern without "%s" comes back unchanged.
std::string Format(const char *pattern, const std::string &value) {
    std::string s = pattern;
    const size_t at = s.find("%s");
    if (at != std::string::npos)
        s.replace(at, 2, value);
    return s;
}

} // namespace

bool IsOtherInstanceRunning(const std::vector<std::string> &runningExecutables,
                            const std::string &ownExecutable) {
    std::vector<std::string> lowered;
    lowered.reserve(runningExecutables.size());
    for (const auto &e : runningExecutables)
        lowered.push_back(Lower(e));
    // The own process is in the list, so two or more matches mean another copy: "/opt/a/scope" and
    // "/opt/b/SCOPE" both lower to "scope" and give 2, while "microscope" is not counted.
    return platform::CountProcessesNamed(lowered, Lower(platform::FileName(ownExecutable))) >= 2;
}

TFoundDevice SearchDevice(const std::vector<TDAO> &families, const std::string &programFolder,
                          IStatusDisplay &status, IUserMessages &messages) {
    TFoundDevice found;
    for (const auto &row : families) {
        // The status is set before the row is checked, so a row without a class is still shown as
        // being checked.
        status.SetStatus(Format(CheckingFamily, row.SeriesName));
        if (!row.DriverClass)
            continue;
        // Unless it is moved into found, the object is freed at the end of this pass, so a failed
        // family is freed before the next one is tried.
        std::unique_ptr<TDriverAbstraction> device = row.DriverClass(programFolder);
        if (!device)
            continue;
        int32_t id = 0;
        // Stays drDeviceNotFound when the driver fails to load or every listed row is in use, so
        // that family is passed over.
        int32_t result = drDeviceNotFound;
        if (device->LoadDriver() == drOk) {
            TDeviceList list;
            if (device->EnumerateDevices(list)) {
                // Only the first row not in use is tried: with rows (ID 7, in use), (ID 9, slot
                // 3), (ID 11, slot 4), slot 3 is opened and 9 becomes EnumeratedID.
                const auto free =
                    std::find_if(list.begin(), list.end(), [](const TDeviceListRow &r) { return !r.InUse; });
                if (free != list.end()) {
                    result = device->OpenDevice(free->SlotIndex);
                    id = free->ID;
                }
            } else {
                // A family that cannot enumerate is opened with -1 instead of a slot, and its ID
                // stays 0.
                result = device->OpenDevice(-1);
            }
        }
        // DeviceUsable decides which results count as found; a broken calibration counts, with one
        // warning, and the search stops at this family.
        if (DeviceUsable(result)) {
            if (result == drCalibrationBroken)
                messages.Warning(CalibrationBroken);
            found.Device = std::move(device);
            found.EnumeratedID = id;
            break;
        }
    }
    // Shown whether or not a device was found.
    status.SetStatus(AllChecked);
    return found;
}

std::string DeviceCaption(TDriverAbstraction &device, int32_t enumeratedID) {
    std::string caption = device.GetDeviceName();
    // Only an enumerated device (non-zero ID) gets its serial: name "HS3", serial 27123, ID 9
    // gives "HS3 (SN:27123)".
    if (enumeratedID != 0)
        caption += " (SN:" + std::to_string(device.GetSerialNumber()) + ")";
    return caption;
}

TProgramBlock::TProgramBlock(TProgramEnvironment environment) : Env(std::move(environment)) {}

TProgramBlock::~TProgramBlock() = default;

bool TProgramBlock::Run() {
    // Checked before any splash or form exists, so a second copy shows only its error and writes
    // no settings file.
    if (IsOtherInstanceRunning(Env.RunningExecutables, Env.OwnExecutable)) {
        Env.Messages->Error(OtherInstance);
        return false;
    }
    StartUp();
    // Terminate, set by Abort at the device question or by RequestEnd during start-up, skips
    // showing the form and the loop; ShutDown still runs and saves.
    if (!Terminate) {
        Form->show();
        Form->ModuleManagerTarn1().OwnerHandle = static_cast<intptr_t>(Form->winId());
        if (Env.RunMessageLoop)
            Env.RunMessageLoop();
    }
    ShutDown();
    // True even after Abort or an end request; only the second-copy case returns false.
    return true;
}

void TProgramBlock::StartUp() {
    // The splash doubles as the status display that FindDevice hands to SearchDevice.
    Splash = std::make_unique<TSplashForm>();
    Splash->show();
    Splash->SetStatus(CreatingStructures);
    Form = std::make_unique<TMainForm>(*Env.Messages);
    Form->SetKeyMessageTarget(&Form->HotkeyKeyEvents());
    TMainForm::TDialogs dialogs;
    // The dialog is made for each use and freed afterwards.
    dialogs.Options = [form = Form.get()] {
        TOptionsForm options(form);
        return options.Execute(form->SettingsTarn1()) == QDialog::Accepted;
    };
    // Print and About use the device and the thread of the moment, under the thread's lock.
    dialogs.Print = [this] {
        TPrintSources sources;
        sources.ProgramFolder = Env.ProgramFolder;
        sources.Messages = Env.Messages;
        sources.Settings = &Form->SettingsTarn1();
        sources.Screen = Form->ScopeScreenTarn1;
        sources.QuickView = Form->QVScreenTarn1;
        sources.Device = DeviceObject.get();
        sources.Thread = Thread.get();
        TScreenPrint print(std::move(sources));
        print.Print1Click();
    };
    dialogs.About = [this] {
        TAboutForm about(Form.get(), DeviceObject.get(), Thread.get());
        about.exec();
    };
    dialogs.ManageExports = [form = Form.get()](TExportArrayOption &list, TExportOption &buffer) {
        TManageExportsForm manage(form);
        return manage.EditExports(list, buffer);
    };
    dialogs.ManageImageExports = [form = Form.get()](TExportAsImageArrayOption &list,
                                                     TExportAsImageOption &buffer) {
        TManageExportsAsImageForm manage(form);
        return manage.EditExports(list, buffer);
    };
    Form->SetDialogs(std::move(dialogs));
    // Runs before FindDevice and before the settings file is read, so the hook can redirect the
    // settings file or the modules folder.
    if (Env.MainFormCreated)
        Env.MainFormCreated(*Form);
    FindDevice();
    // FindDevice sets DeviceObject on each of its returns, found or demonstration.
    Form->setWindowTitle(QString::fromStdString(DeviceCaption(*DeviceObject, EnumeratedDeviceID)));

    TSettingsTarn &settings = Form->SettingsTarn1();
    TObjMasterTarn &bus = Form->ObjMasterTarn1();
    // Defaults first, then the device's capabilities over them, then the initialize message, and
    // only then the settings file, so the file's values are read after components have
    // initialised.
    settings.SetDefaultCapabilities();
    DeviceObject->GetCapabilities(settings);
    bus.Broadcast(bmInitialize, 0, nullptr);
    settings.LoadSettingsFile();
    // Each stage is broadcast, then the settings are started and shown, so components take the
    // file's values over SettingsStageCount passes.
    for (int32_t stage = 0; stage < SettingsStageCount; ++stage) {
        bus.Broadcast(bmSettingsApplied, stage, nullptr);
        settings.StartAcquisitionSettings();
        settings.ShowAcquisitionSettings();
    }
    bus.Broadcast(bmStartupComplete, 0, nullptr);
    // The thread starts only after the start-up complete message; the splash is freed afterwards,
    // before Run shows the form.
    StartAcquisition();
    Splash.reset();
}

void TProgramBlock::StartAcquisition() {
    Synchronizer = std::make_unique<TQtSynchronizer>();
    Sleeper = std::make_unique<platform::TThreadSleeper>();
    TAcquisitionContext context;
    context.Settings = &Form->SettingsTarn1();
    context.DataSource = &Form->DataSourceTarn1();
    context.ModuleHost = &Form->ModuleManagerTarn1();
    context.Bus = &Form->ObjMasterTarn1();
    context.Device = DeviceObject.get();
    context.Synchronizer = Synchronizer.get();
    context.Sleeper = Sleeper.get();
    TQtSynchronizer *sync = Synchronizer.get();
    context.ServePending = [sync] { sync->ServePending(); };
    // The same device object is reopened: the thread, printing and About hold it.
    context.ShowCommBroken = [form = Form.get()] {
        return ShowCommBroken(*form, *DeviceObject, EnumeratedDeviceID);
    };
    Thread = std::make_unique<TAcquisitionThread>(context);
    TAcquisitionThread *thread = Thread.get();
    // The raw thread pointer is valid only while Thread lives; ShutDown clears this hook before
    // freeing the thread.
    Form->ForceSettingsPush = [thread] { thread->SetForced(); };
    // From here until the thread has stopped, an exit() from elsewhere (the toolkit's, when the display
    // goes) must not free the device and libraries under the thread; it stops the thread and saves the
    // settings first, as an ordered end does.
    platform::TLastStep last;
    // The last step runs inside exit(), so it calls StopAndSave(false), which makes no toolkit
    // call.
    last.Run = [this] { StopAndSave(false); };
    platform::SetLastStep(std::move(last));
    // Armed just before Start, so the guard covers the whole time the thread can run;
    // StopAndSave(true) disarms it.
    platform::ArmExitGuard();
    Thread->Start();
}

void TProgramBlock::FindDevice() {
    // Repeats only while the answer is Yes and no end was requested.
    for (;;) {
        TFoundDevice found = SearchDevice(Env.Families, Env.ProgramFolder, *Splash, *Env.Messages);
        if (found.Device) {
            DeviceObject = std::move(found.Device);
            EnumeratedDeviceID = found.EnumeratedID;
            return;
        }
        const TMsgButton answer =
            Env.Messages->Show(TMsgKind::Error, "Error", SearchAgainQuestion, mbYes | mbNo | mbAbort, mbYes);
        // An end requested meanwhile closed the question too, whatever it answered: it counts as Abort.
        if (answer == mbYes && !Terminate)
            continue;
        if (answer == mbNo && !Terminate)
            Env.Messages->Warning(DemonstrationMode);
        else
            Terminate = true; // Abort: start-up still completes, the message loop is skipped
        // Both No and Abort end on the demonstration device, so StartUp can go on and ShutDown has
        // a device to free; its ID is 0, so the caption shows no serial.
        DeviceObject = Env.CreateDemonstration();
        EnumeratedDeviceID = 0;
        DeviceObject->LoadDriver();
        DeviceObject->OpenDevice(-1);
        return;
    }
}

void TProgramBlock::RequestEnd() {
    // Unattended makes StopAndSave send a failed save to the error output instead of a box.
    Terminate = true;
    Unattended = true;
    // Leaves every event loop, a modal dialog's too. An exit before the main loop runs is forgotten when it
    // starts: Terminate then keeps it from starting.
    QCoreApplication::exit(0);
}

void TProgramBlock::ShutDown() {
    // Cleared first so nothing forces a push into a thread that is stopping.
    Form->ForceSettingsPush = nullptr;
    // The thread is stopped and the settings written before the thread, modules, device and form
    // are freed.
    StopAndSave(true);
    // Cleared once the save is done, so a later exit() does not stop and save again through freed
    // objects.
    platform::SetLastStep({});
    Thread.reset();
    // The modules go after the thread, the device after the modules and the form last, since the
    // thread's context points at the form's settings, data source and module host.
    Form->ModuleManagerTarn1().FreeModules();
    DeviceObject.reset();
    EnumeratedDeviceID = 0;
    Form.reset();
}

void TProgramBlock::StopAndSave(bool withToolkit) {
    if (Thread) {
        // With the toolkit the GUI thread serves the thread's last calls while waiting; without it
        // those calls are given up.
        if (withToolkit)
            Thread->WaitFor();
        else
            Thread->StopUnserved();
    }
    TSettingsTarn &settings = Form->SettingsTarn1();
    if (withToolkit) {
        platform::DisarmExitGuard();
        Form->ModuleManagerTarn1().StopModules();
    }
    // A box would keep the process until someone answers it.
    if (!withToolkit || Unattended)
        settings.Messages = &ErrorOutput;
    settings.SaveSettingsFile();
}

} // namespace scope
