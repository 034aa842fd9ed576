#include "platform/ExitGuard.h"

#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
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

} // namespace

} // namespace scope
