// The program's main routine: the single-instance test, the device search with its fall-back to the
// demonstration device, the start-up of every component through the bus, the message loop and the
// orderly shut-down.
#pragma once

#include "device/DriverAbstraction.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scope {

class IStatusDisplay;
class IUserMessages;
class TAcquisitionThread;
class TMainForm;
class TQtSynchronizer;
class TSplashForm;

// True when at least two of the running executables have the program's own file name (compared in
// lower case, folders ignored): the own process is one of them.
bool IsOtherInstanceRunning(const std::vector<std::string> &runningExecutables,
                            const std::string &ownExecutable);

// What a device search found: the opened device (empty when none) and, when it was chosen from an
// enumerated list, its device ID (0 otherwise).
struct TFoundDevice {
    std::unique_ptr<TDriverAbstraction> Device;
    int32_t EnumeratedID = 0;
};

// Tries the families in table order; a row without a class counts as a family whose library is absent.
TFoundDevice SearchDevice(const std::vector<TDAO> &families, const std::string &programFolder,
                          IStatusDisplay &status, IUserMessages &messages);

// The main form's caption: the device name, with " (SN:<serial>)" for an enumerated device.
std::string DeviceCaption(TDriverAbstraction &device, int32_t enumeratedID);

// What the program block needs from its surroundings; the program fills it from the desktop, tests
// with doubles.
struct TProgramEnvironment {
    IUserMessages *Messages = nullptr;
    std::vector<std::string> RunningExecutables;
    std::string OwnExecutable;
    std::string ProgramFolder;
    std::vector<TDAO> Families;
    std::function<std::unique_ptr<TDriverAbstraction>()> CreateDemonstration;
    // Runs the message loop until the main form closes.
    std::function<void()> RunMessageLoop;
    // Told once the main form exists, before the device search.
    std::function<void(TMainForm &)> MainFormCreated;
};

class TProgramBlock {
public:
    explicit TProgramBlock(TProgramEnvironment environment);
    ~TProgramBlock();
    // Start-up, message loop and shut-down. False when another copy was running.
    bool Run();
    // Ends the program in order as its main form's Exit does, without the question: the settings are saved.
    // The request comes from outside (a session that ends), where no one may be there to answer a box: a
    // failed save is told on the error output, with its cause. During start-up the start-up finishes, as
    // after Abort, and the message loop is not entered. GUI thread.
    void RequestEnd();
    // Set by Abort at the device question or by RequestEnd during start-up: start-up is finished but the
    // message loop is not entered.
    bool TerminateRequested() const { return Terminate; }

private:
    void StartUp();
    void FindDevice();
    void StartAcquisition();
    void ShutDown();
    // Stops the acquisition and saves the settings through the settings file's writer: the end of every
    // run. With the toolkit the GUI thread serves the thread's last calls meanwhile, and the modules still
    // on stop first so that the file keeps their configuration. Without it (an exit() under the running
    // acquisition, the display gone: the exit guard's last step, while the GUI thread is in exit()) no
    // toolkit call is made: the thread's calls are given up, the modules (their windows are the
    // toolkit's) are left as they are, and a failed save is told on the error output, as it is after
    // RequestEnd.
    void StopAndSave(bool withToolkit);

    TProgramEnvironment Env;
    std::unique_ptr<TSplashForm> Splash;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<TQtSynchronizer> Synchronizer;
    std::unique_ptr<platform::ISleeper> Sleeper;
    std::unique_ptr<TAcquisitionThread> Thread;
    bool Terminate = false;
    // Set by RequestEnd: the shut-down shows no box.
    bool Unattended = false;
};

} // namespace scope
