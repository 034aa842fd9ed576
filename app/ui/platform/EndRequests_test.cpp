/*
 * Checks that each caught signal reaches the routine only from the event loop, that a signal
 * ignored beforehand stays ignored and unheard, and that the destructor restores earlier actions.
 */
#include "platform/EndRequests.h"
#include "testkit/ui/QtTestKit.h"

#include <csignal>
#include <vector>

#include <gtest/gtest.h>

namespace scope {

namespace {

sighandler_t ActionOf(int number) {
    struct sigaction now {};
    sigaction(number, nullptr, &now);
    return now.sa_handler;
}

TEST(EndRequests, EachSignalBecomesACallInTheEventLoopAndAnIgnoredOneStaysIgnored) {
    TestApp();
    // SIGHUP is ignored first so the object must not catch it; its old action is restored at the
    // end for later tests.
    const sighandler_t hangUpBefore = std::signal(SIGHUP, SIG_IGN);
    const sighandler_t terminateBefore = ActionOf(SIGTERM);
    {
        std::vector<int> heard;
        TEndRequests requests([&](int number) { heard.push_back(number); });
        ASSERT_TRUE(requests.Catching());
        // Raised before the loop serves them, as during start-up: they wait for it.
        raise(SIGTERM);
        raise(SIGHUP);
        raise(SIGINT);
        EXPECT_TRUE(heard.empty()) << "a handler calls nothing itself";
        ProcessEventsUntil([&] { return heard.size() >= 2; }, 30000);
        EXPECT_EQ(heard, (std::vector<int>{SIGTERM, SIGINT}));
        EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(ActionOf(SIGTERM), terminateBefore);
    EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, hangUpBefore);
}

} // namespace

} // namespace scope
