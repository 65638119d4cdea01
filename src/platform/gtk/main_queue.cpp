/*
 * Runs work on the thread of the GTK main loop. post() appends to a locked deque and keeps at most
 * one idle source scheduled, which run_batch drains; call() blocks its caller on top of post()
 * until the task has run or been dropped. After stop_and_drain() every later post is dropped, and
 * call() then returns false.
 */
#include "platform/gtk/main_queue.h"

#include <glib.h>

#include <condition_variable>
#include <memory>

namespace ruvo::platform::gtk {

MainQueue::MainQueue() : main_thread_(std::this_thread::get_id()) {}

void MainQueue::set_main_thread() { main_thread_ = std::this_thread::get_id(); }

bool MainQueue::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

void MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
    // Only one idle source per backlog: later posts just append until run_batch finds the deque
    // empty.
    if (!scheduled_) {
        // The default main context is the loop's; g_idle_add_full is safe from any thread.
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::run_batch, this, nullptr);
        scheduled_ = true;
    }
}

int MainQueue::run_batch(void* self) {
    auto* queue = static_cast<MainQueue*>(self);
    std::size_t count;
    {
        std::lock_guard lock(queue->mutex_);
        count = queue->tasks_.size();
    }
    // Only what was queued before this batch: tasks that post tasks must not
    // keep the loop from drawing and reading input.
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue->mutex_);
            if (queue->tasks_.empty()) break;
            task = std::move(queue->tasks_.front());
            queue->tasks_.pop_front();
        }
        // Run outside the lock, so a task may post or read waiting() without deadlocking.
        task();
    }
    std::lock_guard lock(queue->mutex_);
    // Decided under the lock, so a racing post either lands before this check and keeps the
    // source, or sees scheduled_ false and adds a new one. Example: three tasks queued, the first
    // posts two more; this batch runs three and returns CONTINUE, the next runs two.
    if (queue->tasks_.empty()) {
        queue->scheduled_ = false;
        queue->source_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

bool MainQueue::call(std::function<void()> task) {
    // Waiting here would deadlock, since the loop that must run the task is this very thread.
    if (on_main_thread()) {
        task();
        return true;
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        bool ran = false;
    };
    auto wait = std::make_shared<Wait>();
    // The guard wakes the caller when the task has run or has been dropped.
    struct Guard {
        std::shared_ptr<Wait> wait;
        ~Guard() {
            {
                std::lock_guard lock(wait->mutex);
                wait->done = true;
            }
            wait->done_cv.notify_all();
        }
    };
    // The guard lives inside the posted task, so it fires when that task is destroyed: after it
    // ran, or when post or stop_and_drain throws it away.
    auto guard = std::make_shared<Guard>();
    guard->wait = wait;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
    }
    post([task = std::move(task), guard = std::move(guard)] {
        task();
        std::lock_guard lock(guard->wait->mutex);
        guard->wait->ran = true;
    });
    std::unique_lock lock(wait->mutex);
    wait->done_cv.wait(lock, [&] { return wait->done; });
    return wait->ran;
}

std::size_t MainQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void MainQueue::stop_and_drain() {
    std::deque<std::function<void()>> left;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        left.swap(tasks_);
        if (scheduled_) g_source_remove(source_);
        scheduled_ = false;
        source_ = 0;
    }
    // Run outside the lock; anything these tasks post is refused because stopped_ is already set.
    for (auto& task : left) task();
}

}  // namespace ruvo::platform::gtk
