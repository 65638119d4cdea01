#include "platform/gtk/worker_pool.h"

#include <thread>

namespace ruvo::platform::gtk {

WorkerPool::WorkerPool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
        // Each worker holds the queue, so the queue outlives the pool for as
        // long as a worker still runs a task.
        std::thread([queue = queue_] {
            while (true) {
                std::function<void()> task;
                {
                    std::unique_lock lock(queue->mutex);
                    queue->ready.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
                    if (queue->stopping) return;
                    task = std::move(queue->tasks.front());
                    queue->tasks.pop_front();
                }
                task();
            }
        }).detach();
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->tasks.clear();
    }
    queue_->ready.notify_all();
}

void WorkerPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) return;
        queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
}

}  // namespace ruvo::platform::gtk
