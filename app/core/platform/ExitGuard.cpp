#include "platform/ExitGuard.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace scope {

namespace platform {

namespace {

std::atomic<bool> Armed{false};
std::atomic<bool> Leaving{false};
// Set before the guard is armed, read only by the exit handler.
TLastStep Step;

// Runs the last step in a thread of its own; returns once it has ended or its bound has passed.
void TakeLastStep() {
    if (!Step.Run)
        return;
    struct TShared {
        std::atomic<bool> Done{false};
    };
    // The step's thread may outlive this wait: what it sets is shared, not on this stack.
    const auto shared = std::make_shared<TShared>();
    try {
        std::thread([shared, run = Step.Run] {
            try {
                run();
            } catch (...) {
            }
            shared->Done = true;
        }).detach();
    } catch (...) {
        return; // no thread: leave as without a step
    }
    TSteadyClock steady;
    TThreadSleeper pause;
    IClock &clock = Step.Clock ? *Step.Clock : steady;
    ISleeper &sleeper = Step.Sleeper ? *Step.Sleeper : pause;
    const uint32_t start = clock.TickCount();
    while (!shared->Done.load() && clock.TickCount() - start < Step.BoundMs)
        sleeper.Sleep(1);
}

void LeaveAtOnce(int status, void *) {
    if (!Armed.load())
        return;
    // The first exit() takes the last step and ends the process; a later one, also one made within the
    // step, waits for that.
    if (Leaving.exchange(true))
        for (;;)
            pause();
    TakeLastStep();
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

void SetLastStep(TLastStep step) {
    Step = std::move(step);
}

} // namespace platform

} // namespace scope
