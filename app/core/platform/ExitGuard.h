// Keeps exit() from tearing the program down under a worker thread. A library may call exit() while the
// worker still runs (the toolkit does when its display goes); the exit handlers would then free statics and
// unload libraries the worker is using. While the guard is armed, exit() leaves the process at once with
// its status, before any of that teardown runs.
#pragma once

namespace scope {

namespace platform {

// Arms the guard for an exit() from any thread. Call it in the thread that later ends the program: an
// exit() from that thread is caught before every exit handler, also those registered after this call.
void ArmExitGuard();
// Lets exit() run its handlers again (once the worker has stopped).
void DisarmExitGuard();
bool ExitGuardArmed();
// After a library was loaded: its teardown, registered at its load, would otherwise run before the guard
// on an exit() from another thread. Does nothing while the guard is not armed.
void RenewExitGuard();

} // namespace platform

} // namespace scope
