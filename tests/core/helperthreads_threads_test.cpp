#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "core/helperthreads.h"

using namespace marvane;

namespace {

// Jobs that wait until released, counting those that run.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int running = 0;
    int finished = 0;
    std::function<void()> Job() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
            ++finished;
        };
    }
    void WaitRunning(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return running >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

}  // namespace

// The helpers of all exports are bounded together, each export to its share, and an export's
// end waits for its helpers' jobs.
TEST(HelperThreadsThreads, ExportsShareTheHelpersAndEndAfterTheirJobs) {
    SetHelperThreadLimit(6);
    Gate gate;
    {
        ExportRun alone;
        // One export takes all six.
        EXPECT_EQ(HelpersAvailable(), 6);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(StartHelper(gate.Job())) << i;
        EXPECT_FALSE(StartHelper(gate.Job()));
        EXPECT_EQ(HelpersAvailable(), 0);
        gate.WaitRunning(6);
        // A second export running meanwhile gets none until helpers come back.
        std::thread other([] {
            ExportRun second;
            EXPECT_EQ(HelpersAvailable(), 0);
            EXPECT_FALSE(StartHelper([] {}));
        });
        other.join();
        gate.Open();
    }
    // The scope ended only after its six jobs.
    EXPECT_EQ(gate.finished, 6);

    // Two exports at once: three each, the idle threads taken again. The jobs are held until both
    // exports have asked for all six (jobs that ended earlier would make room for more).
    Gate second;
    int started[2] = {0, 0};
    std::mutex both;
    std::condition_variable cv;
    int inside = 0;
    int exportsAsked = 0;
    auto run = [&](int which) {
        ExportRun run;
        {
            std::unique_lock<std::mutex> lock(both);
            ++inside;
            cv.notify_all();
            cv.wait(lock, [&] { return inside == 2; });
        }
        int mine = 0;
        for (int i = 0; i < 6; ++i)
            if (StartHelper(second.Job())) ++mine;
        {
            std::lock_guard<std::mutex> lock(both);
            started[which] = mine;
            ++exportsAsked;
            cv.notify_all();
        }
    };
    std::thread a(run, 0), b(run, 1);
    {
        std::unique_lock<std::mutex> lock(both);
        cv.wait(lock, [&] { return exportsAsked == 2; });
    }
    EXPECT_EQ(started[0], 3);
    EXPECT_EQ(started[1], 3);
    // They run at once.
    second.WaitRunning(started[0] + started[1]);
    second.Open();
    a.join();
    b.join();
    EXPECT_EQ(second.finished, 6);

    // A helper's own helpers are its export's: with its five at work the sixth is refused. The
    // five are held until the helper has asked for the sixth; opened as soon as they ran, they may
    // have ended (and made room) before a slow helper asks.
    Gate nested;
    int innerStarted = 0;
    bool sixthRefused = false;
    bool asked = false;
    {
        ExportRun run;
        ASSERT_TRUE(StartHelper([&] {
            int mine = 0;
            for (int i = 0; i < 5; ++i)
                if (StartHelper(nested.Job())) ++mine;
            const bool refused = !StartHelper([] {});
            std::lock_guard<std::mutex> lock(nested.mutex);
            innerStarted = mine;
            sixthRefused = refused;
            asked = true;
            nested.cv.notify_all();
        }));
        {
            std::unique_lock<std::mutex> lock(nested.mutex);
            nested.cv.wait(lock, [&] { return asked; });
        }
        nested.WaitRunning(innerStarted);
        nested.Open();
    }
    EXPECT_EQ(innerStarted, 5);
    EXPECT_TRUE(sixthRefused);
    EndHelperThreads();
    SetHelperThreadLimit(0);
}

namespace {

std::atomic<int> g_helperObjects{0};

// An object of the helper's thread, gone only when the thread has ended.
struct HelperObject {
    HelperObject() { ++g_helperObjects; }
    ~HelperObject() { --g_helperObjects; }
};

}  // namespace

// The thread that ends the process goes on the moment its export has heard of its last helper;
// the helper, still on its way to the idle list, must be ended and joined with the others, its
// thread's objects destroyed (a helper left alive kept them past the end of the process). On one
// processor the export's thread takes it back before the helper reaches the list.
TEST(HelperThreadsThreads, TheEndOfTheHelpersJoinsOneThatHasJustFinished) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    SetHelperThreadLimit(1);
    EndHelperThreads();
    for (int round = 0; round < 50; ++round) {
        {
            ExportRun run;
            ASSERT_TRUE(StartHelper([] { thread_local HelperObject object; }));
        }
        EndHelperThreads();
        ASSERT_EQ(g_helperObjects.load(), 0) << "round " << round;
    }
    SetHelperThreadLimit(0);
    sched_setaffinity(0, sizeof before, &before);
}
