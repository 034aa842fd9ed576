/*
 * Exercises TQueuedSynchronizer with the test's own thread as the serving thread, since each
 * synchronizer is built there (or, in the last test, in a thread standing in for the GUI), and
 * with worker threads that wait on or post calls. The tests check that a waited-for call blocks
 * until ServePending runs it in the serving thread, and that its exception reaches the worker.
 * They check that posted and waited-for calls run in one FIFO order and that OnQueued fires once
 * per served batch. They also check that Abandon releases a blocked worker and refuses every later
 * call.
 */
#include "acquisition/QueuedSynchronizer.h"

#include "device/DataTypesTarn.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace scope {

namespace {

TEST(QueuedSynchronizer, WorkerBlocksUntilTheServingThreadRanItsCall) {
    TQueuedSynchronizer sync;
    std::atomic<int> wakeUps{0};
    sync.OnQueued = [&] { ++wakeUps; };
    // The synchronizer was constructed on this thread, so this is its serving thread and the
    // thread that must run the call.
    const auto gui = std::this_thread::get_id();
    std::thread::id ranIn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        sync.Synchronize([&] { ranIn = std::this_thread::get_id(); });
        returned = true;
    });
    // Once the call is queued, the sleep gives a worker that returned too early time to set the
    // flag, so the check below means something.
    while (!sync.HasPending())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned); // still waiting: nobody served it
    EXPECT_EQ(sync.ServePending(), 1);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranIn, gui);
    // Synchronize enqueues with a wake request while WakeSent is still false, so OnQueued fires
    // exactly once.
    EXPECT_EQ(wakeUps, 1);
}

TEST(QueuedSynchronizer, ExceptionOfTheCallReachesTheWorker) {
    TQueuedSynchronizer sync;
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            sync.Synchronize([] { throw Exception("device gone"); });
        } catch (const Exception &e) {
            caught = std::string(e.what()) == "device gone";
        }
    });
    // ServePending returns 0 until the worker has queued its call, so this spins until that one
    // call has run and reported its exception back.
    while (sync.ServePending() == 0)
        std::this_thread::yield();
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(QueuedSynchronizer, PostedCallsKeepTheirPlaceAndDoNotHoldTheWorker) {
    TQueuedSynchronizer sync;
    std::atomic<int> wakeUps{0};
    sync.OnQueued = [&] { ++wakeUps; };
    std::vector<int> order; // written only in the serving thread
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        sync.Post([&] { order.push_back(1); });
        // ServePending catches this throw and, because the job is marked Posted, stores nothing,
        // so neither thread sees it.
        sync.Post([] { throw Exception("a handler failed"); });
        posted = true; // the worker got here without anyone serving
        sync.Synchronize([&] { order.push_back(2); });
        sync.Post([&] { order.push_back(3); });
    });
    while (!posted)
        std::this_thread::yield();
    // The waited-for call is second in the queue; once it has run, the worker is released and
    // posts its third call.
    while (order.size() < 2)
        sync.ServePending();
    worker.join();
    // Serves the last post, queued after the loop above may already have emptied the queue.
    sync.ServePending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // One wake-up for the calls queued behind one still waiting; the posted throw went nowhere.
    EXPECT_LE(wakeUps, 3);
    EXPECT_FALSE(sync.HasPending());
}

TEST(QueuedSynchronizer, APostWithoutWakeUpWaitsForTheNextWakeUp) {
    TQueuedSynchronizer sync;
    std::atomic<int> wakeUps{0};
    sync.OnQueued = [&] { ++wakeUps; };
    std::vector<int> order;
    // A post with wake false skips OnQueued, and the join ensures it is queued before the checks.
    std::thread([&] { sync.Post([&] { order.push_back(1); }, false); }).join();
    EXPECT_EQ(wakeUps, 0);
    EXPECT_TRUE(sync.HasPending());
    // Wake: one wake-up, however often it is asked before the queue is served.
    sync.Wake();
    sync.Wake();
    EXPECT_EQ(wakeUps, 1);
    // Running the queue empty also clears WakeSent, so the next wake request is honoured again.
    EXPECT_EQ(sync.ServePending(), 1);
    sync.Wake(); // nothing queued: no wake-up
    EXPECT_EQ(wakeUps, 1);
    // A waited-for call wakes the serving thread and the quiet post before it runs first.
    std::thread worker([&] {
        // The quiet post sets no WakeSent, so the Synchronize behind it sends the second wake-up,
        // and FIFO order runs 2 before 3.
        sync.Post([&] { order.push_back(2); }, false);
        sync.Synchronize([&] { order.push_back(3); });
    });
    while (order.size() < 3)
        sync.ServePending();
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(wakeUps, 2);
}

// Constructed on this thread, so Synchronize calls straight through without queuing.
TEST(QueuedSynchronizer, CallFromTheServingThreadRunsAtOnce) {
    TQueuedSynchronizer sync;
    int runs = 0;
    sync.Synchronize([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(sync.HasPending());
}

// The serving thread leaves the process (the display went): nothing it was to run may hold the worker.
TEST(QueuedSynchronizer, AbandonedCallsReturnUnservedAndLaterOnesAreRefused) {
    // false: the call is still queued when abandoned; true: the serving thread is stuck inside it.
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "a call the serving thread has begun and never finishes" : "a queued call");
        std::unique_ptr<TQueuedSynchronizer> sync;
        std::atomic<bool> ready{false}, entered{false}, release{false};
        std::atomic<int> wakeUps{0};
        std::thread gui([&] {
            // Built inside this thread so that it is the serving thread; the main thread then acts
            // as a second worker.
            sync = std::make_unique<TQueuedSynchronizer>();
            sync->OnQueued = [&] { ++wakeUps; };
            ready = true;
            if (!begun)
                return;
            while (!sync->HasPending())
                std::this_thread::yield();
            // In the begun case the GUI thread enters the worker's call, which spins until
            // release, and stays there through Abandon.
            sync->ServePending();
        });
        while (!ready)
            std::this_thread::yield();
        std::atomic<bool> refused{false};
        std::thread worker([&] {
            try {
                sync->Synchronize([&] {
                    entered = true;
                    while (!release)
                        std::this_thread::yield();
                });
            } catch (const Exception &) {
                refused = true;
            }
        });
        while (begun ? !entered : !sync->HasPending())
            std::this_thread::yield();
        // Sets Abandoned and clears the queue; the worker's wait ends on Abandoned with Done still
        // false, so Synchronize throws.
        sync->Abandon();
        worker.join();
        EXPECT_TRUE(refused);
        EXPECT_EQ(entered, begun) << "a queued call stays unrun";
        EXPECT_FALSE(sync->HasPending());
        const int wakeUpsBefore = wakeUps;
        std::thread([&] {
            // Enqueue now returns false: Synchronize throws, Post drops the call silently, and
            // neither calls OnQueued.
            EXPECT_THROW(sync->Synchronize([&] { entered = true; }), Exception);
            sync->Post([&] { entered = true; });
        }).join();
        EXPECT_FALSE(sync->HasPending()) << "nothing is queued once abandoned";
        EXPECT_EQ(wakeUps, wakeUpsBefore);
        // Lets the stuck call return so ServePending marks it done, finds the queue empty and the
        // GUI thread can be joined.
        release = true;
        gui.join();
    }
}

} // namespace

} // namespace scope
