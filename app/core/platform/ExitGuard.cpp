#include "platform/ExitGuard.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace scope {

namespace platform {

namespace {

std::atomic<bool> Armed{false};

void LeaveAtOnce(int status, void *) {
    if (Armed.load())
        _exit(status);
}

// Exit handlers run last registered first: a new registration comes before every teardown so far.
void Register() {
    on_exit(LeaveAtOnce, nullptr);
}

// exit() destroys the calling thread's thread-local objects before it runs any exit handler; the
// registration made here then runs first of all and still gets the status.
struct TExitSentinel {
    ~TExitSentinel() {
        if (Armed.load())
            Register();
    }
};

} // namespace

void ArmExitGuard() {
    thread_local TExitSentinel sentinel;
    (void)sentinel;
    Armed = true;
    Register();
}

void DisarmExitGuard() {
    Armed = false;
}

bool ExitGuardArmed() {
    return Armed.load();
}

void RenewExitGuard() {
    if (Armed.load())
        Register();
}

} // namespace platform

} // namespace scope
