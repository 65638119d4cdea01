#pragma once
// A small fixed pool of worker threads: the shell's async runtime. Tasks run in
// the order they were given, on whichever worker is free.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ruvo::platform::gtk {

class WorkerPool {
public:
    explicit WorkerPool(unsigned workers);
    // Lets the workers go without waiting: a task that runs at exit (an HTTP
    // request, say) must not hold the process up. Queued tasks are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(std::function<void()> task);

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace ruvo::platform::gtk
