// Keeps exit() from tearing the program down under a worker thread. A library may call exit() while the
// worker still runs (the toolkit does when its display goes); the exit handlers would then free statics and
// unload libraries the worker is using. While the guard is armed, exit() leaves the process with its status
// before any of that teardown runs: after the program's last step (stopping the worker, saving what must
// be kept), or at once when that step does not end within its bound.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>

namespace scope {

namespace platform {

// What an exit() under the armed guard does before the process leaves. Run runs in a thread of its own,
// so that a lock the exiting thread holds cannot keep it back for ever; the exiting thread waits for it
// BoundMs at most, by Clock (none: the steady clock), looking again after each Sleeper pause (none: 1 ms).
struct TLastStep {
    std::function<void()> Run;
    uint32_t BoundMs = 5000;
    IClock *Clock = nullptr;
    ISleeper *Sleeper = nullptr;
};

// Arms the guard for an exit() from any thread. Call it in the thread that later ends the program: an
// exit() from that thread is caught before every exit handler, also those registered after this call.
void ArmExitGuard();
// Lets exit() run its handlers again (once the worker has stopped).
void DisarmExitGuard();
bool ExitGuardArmed();
// After a library was loaded: its teardown, registered at its load, would otherwise run before the guard
// on an exit() from another thread. Does nothing while the guard is not armed.
void RenewExitGuard();
// Sets the last step; set it before arming the guard. Without one, exit() leaves at once.
void SetLastStep(TLastStep step);

} // namespace platform

} // namespace scope
