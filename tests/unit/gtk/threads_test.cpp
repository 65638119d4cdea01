#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/gtk/main_queue.h"
#include "platform/gtk/worker_pool.h"

namespace ruvo::platform::gtk {
namespace {

using namespace std::chrono_literals;

// Waits (at most a generous while, so a fault fails instead of hanging) until
// the predicate holds.
template <class Predicate>
bool wait_until(std::mutex& mutex, std::condition_variable& cv, Predicate predicate) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 20s, predicate);
}

TEST(WorkerPool, RunsTasksOnSeveralWorkerThreadsAtOnce) {
    WorkerPool pool(3);
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    int left = 0;
    bool all_met = true;
    std::set<std::thread::id> threads;
    // Each task waits until all three run: only three concurrent workers meet.
    for (int i = 0; i < 3; ++i) {
        pool.spawn([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            threads.insert(std::this_thread::get_id());
            cv.notify_all();
            all_met = cv.wait_for(lock, 20s, [&] { return arrived >= 3; }) && all_met;
            ++left;
            cv.notify_all();
        });
    }
    // The tasks use this test's locals: wait until every one has left.
    ASSERT_TRUE(wait_until(mutex, cv, [&] { return left == 3; }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(all_met);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(WorkerPool, LettingThePoolGoDoesNotWaitForARunningTask) {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false, release = false, finished = false;
    {
        WorkerPool pool(1);
        pool.spawn([&] {
            std::unique_lock lock(mutex);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            finished = true;
            cv.notify_all();
        });
        ASSERT_TRUE(wait_until(mutex, cv, [&] { return started; }));
    }  // the pool goes while its task still runs
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(finished);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(wait_until(mutex, cv, [&] { return finished; }));
}

// Iterates the default main context on this (the main) thread until done.
template <class Predicate>
bool iterate_until(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MainQueue, RunsPostedTasksOnTheMainThreadInOrder) {
    MainQueue queue;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            queue.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs until the loop does
    ASSERT_TRUE(iterate_until([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    queue.stop_and_drain();
}

TEST(MainQueue, CallRunsAtOnceOnTheMainThreadAndWaitsElsewhere) {
    MainQueue queue;
    bool ran = false;
    EXPECT_TRUE(queue.call([&] { ran = true; }));
    EXPECT_TRUE(ran);  // no loop iteration was needed
    EXPECT_TRUE(queue.on_main_thread());

    std::atomic<bool> returned{false};
    int value = 0;
    bool worker_saw_main = true;
    std::thread worker([&] {
        worker_saw_main = queue.on_main_thread();
        EXPECT_TRUE(queue.call([&] { value = 42; }));
        EXPECT_EQ(value, 42);  // the task has run when call returns
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());  // blocked until the main thread runs the task
    ASSERT_TRUE(iterate_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_FALSE(worker_saw_main);
    queue.stop_and_drain();
}

TEST(MainQueue, AfterTheLoopEndsQueuedWorkRunsAndNewCallsDoNotWait) {
    MainQueue queue;
    std::atomic<bool> first_returned{false};
    std::atomic<bool> first_ran{false};
    std::thread waiting([&] {
        first_ran = queue.call([] {});
        first_returned = true;
    });
    // Let the worker queue its task, then end without iterating the loop. The
    // queue is asked, not GLib's context: the worker may be inside GLib adding
    // the loop's source, and the queue's lock orders the two.
    while (queue.waiting() == 0) std::this_thread::sleep_for(5ms);
    queue.stop_and_drain();
    waiting.join();
    EXPECT_TRUE(first_returned.load());
    EXPECT_TRUE(first_ran.load());

    bool later_ran = false;
    std::thread late([&] { EXPECT_FALSE(queue.call([&] { later_ran = true; })); });
    late.join();
    queue.post([&] { later_ran = true; });
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(later_ran);
}

}  // namespace
}  // namespace ruvo::platform::gtk
