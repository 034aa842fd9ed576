#include "platform/ExitGuard.h"

#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace scope {

namespace {

// A resource that a worker keeps using. Its static teardown finds it still in use when exit() runs under
// the worker, as the driver library's does when it is unloaded under the acquisition thread, and aborts.
struct TUsedResource {
    std::atomic<bool> InUse{false};
    ~TUsedResource() {
        if (InUse.load()) {
            std::fputs("torn down under the worker\n", stderr);
            std::abort();
        }
        std::fputs("torn down\n", stderr);
    }
};

// Its teardown is registered at its first use, as a library's is at its load.
TUsedResource &Resource() {
    static TUsedResource resource;
    return resource;
}

// A worker that holds the resource until the process ends; returns once it does.
void HoldInWorker() {
    TUsedResource &r = Resource();
    static std::promise<void> never;
    std::thread([&r] {
        r.InUse = true;
        never.get_future().wait();
    }).detach();
    while (!r.InUse.load())
        std::this_thread::yield();
}

enum class TUse { BeforeArming, AfterArming, AfterArmingThenRenewed, AfterArmingThenLibraryLoaded };

struct TExitCase {
    const char *What;
    TUse Use;
    bool ExitFromOtherThread;
};

void ExitWhileHeld(const TExitCase &c) {
    if (c.Use == TUse::BeforeArming)
        Resource();
    platform::ArmExitGuard();
    HoldInWorker();
    if (c.Use == TUse::AfterArmingThenRenewed)
        platform::RenewExitGuard();
    if (c.Use == TUse::AfterArmingThenLibraryLoaded) {
        static platform::TLibrary library;
        if (!library.Load(std::string(DRIVER_DOUBLES_DIR) + "/driverdouble_pellan.so"))
            _exit(90);
    }
    if (c.ExitFromOtherThread)
        std::thread([] { std::exit(3); }).join();
    std::exit(3);
}

TEST(ExitGuardDeathTest, ExitUnderTheWorkerLeavesWithItsStatusBeforeAnyTeardown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TExitCase cases[] = {
        {"teardown registered before the guard", TUse::BeforeArming, false},
        {"the same, exit() from another thread", TUse::BeforeArming, true},
        // The toolkit's exit() from the GUI thread, the thread that armed the guard.
        {"teardown registered after the guard", TUse::AfterArming, false},
        {"teardown registered after the guard, renewed, exit() from another thread",
         TUse::AfterArmingThenRenewed, true},
        {"teardown registered after the guard, a library loaded, exit() from another thread",
         TUse::AfterArmingThenLibraryLoaded, true},
    };
    for (const TExitCase &c : cases)
        EXPECT_EXIT(ExitWhileHeld(c), testing::ExitedWithCode(3), "") << c.What;
}

TEST(ExitGuardDeathTest, DisarmedOrNeverArmedTheTeardownRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char *what;
        bool arm;
    } cases[] = {{"disarmed", true}, {"never armed, renewed", false}};
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                Resource();
                if (c.arm) {
                    platform::ArmExitGuard();
                    platform::DisarmExitGuard();
                }
                platform::RenewExitGuard();
                std::exit(4);
            },
            testing::ExitedWithCode(4), "torn down\n")
            << c.what;
    }
}

// The guard's clock: it moves only when the guard pauses between its looks at the step, once the step has
// started, and stands still from StopAt on, so that only the step's end lets the guard go on from there.
struct TGuardClock : platform::IClock, platform::ISleeper {
    std::atomic<uint32_t> Now{0};
    uint32_t StopAt = UINT32_MAX;
    uint32_t Bound = 0;
    std::atomic<bool> StepStarted{false};
    uint32_t TickCount() override { return Now; }
    void Sleep(uint32_t milliseconds) override {
        if (!StepStarted || Now >= StopAt) {
            std::this_thread::yield();
            return;
        }
        Now += milliseconds;
        if (Now == Bound)
            std::fputs("past the bound\n", stderr);
    }
};

enum class TStep { EndsAtOnce, EndsWithinTheBound, NeedsTheExitingThreadsLock };

struct TStepCase {
    const char *What;
    TStep Step;
    bool ExitFromOtherThread;
    const char *Output; // what the step and the clock print, in order
};

void ExitWithLastStep(const TStepCase &c) {
    static TGuardClock clock;
    static std::mutex lock;
    static std::thread::id exiting;
    clock.Bound = 5000;
    clock.StopAt = c.Step == TStep::EndsAtOnce ? 0 : c.Step == TStep::EndsWithinTheBound ? 2000 : UINT32_MAX;
    const TStep kind = c.Step;
    platform::TLastStep step;
    step.Run = [kind] {
        std::fputs(std::this_thread::get_id() != exiting ? "step in its own thread\n"
                                                         : "step in the exit's thread\n",
                   stderr);
        clock.StepStarted = true;
        if (kind == TStep::EndsWithinTheBound)
            while (clock.Now < 2000)
                std::this_thread::yield();
        if (kind == TStep::NeedsTheExitingThreadsLock)
            std::lock_guard<std::mutex> guard(lock);
        std::fputs("saved\n", stderr);
    };
    step.BoundMs = clock.Bound;
    step.Clock = &clock;
    step.Sleeper = &clock;
    platform::SetLastStep(std::move(step));
    Resource(); // its teardown registered before the guard, as the program's statics are
    platform::ArmExitGuard();
    HoldInWorker();
    const auto exitHolding = [] {
        exiting = std::this_thread::get_id();
        lock.lock();
        std::exit(3);
    };
    if (c.ExitFromOtherThread)
        std::thread(exitHolding).join();
    exitHolding();
}

TEST(ExitGuardDeathTest, LastStepRunsBeforeAnyTeardownWithinItsBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TStepCase cases[] = {
        {"a step that ends at once", TStep::EndsAtOnce, false, "step in its own thread\nsaved\n$"},
        {"the same, exit() from another thread", TStep::EndsAtOnce, true, "step in its own thread\nsaved\n$"},
        {"a step that ends within the bound", TStep::EndsWithinTheBound, false,
         "step in its own thread\nsaved\n$"},
        // The exiting thread may hold what the step needs (the toolkit's thread, a settings lock).
        {"a step that waits for a lock the exiting thread holds", TStep::NeedsTheExitingThreadsLock, false,
         "step in its own thread\npast the bound\n$"},
    };
    // The worker still holds the resource: a teardown would abort instead of leaving with the status.
    for (const TStepCase &c : cases)
        EXPECT_EXIT(ExitWithLastStep(c), testing::ExitedWithCode(3), c.Output) << c.What;
}

} // namespace

} // namespace scope
