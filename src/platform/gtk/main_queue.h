#pragma once
// Work for the main thread, where the GTK main loop runs: post() queues and
// returns; call() runs at once on the main thread, else queues and waits.
// Tasks run in the order they were posted.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ruvo::platform::gtk {

class MainQueue {
public:
    MainQueue();  // the constructing thread counts as the main thread until run() says otherwise
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    void set_main_thread();
    bool on_main_thread() const;

    void post(std::function<void()> task);
    // Returns false when the task was not run because the loop has ended.
    bool call(std::function<void()> task);

    // After the loop has ended: runs what is still queued (so no caller of
    // call() waits for ever) and refuses everything posted from now on.
    void stop_and_drain();

    // Any thread: how many tasks wait for the loop. Read under the queue's own
    // lock, so a caller that sees a task also sees the loop's source for it.
    std::size_t waiting() const;

private:
    static int run_batch(void* self);

    std::atomic<std::thread::id> main_thread_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    unsigned source_ = 0;
    bool stopped_ = false;
};

}  // namespace ruvo::platform::gtk
