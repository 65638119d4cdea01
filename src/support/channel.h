#pragma once
// A one-way channel between threads: sends never block, the receiver waits.
// Used as the reply slot through which a page's answer reaches the waiting
// capture thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace ruvo {

template <class T>
class Channel {
    struct Shared {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<T> items;
        bool sender_gone = false;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) noexcept = default;
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() {
            if (!s_) return;
            std::lock_guard lock(s_->mu);
            s_->sender_gone = true;
            s_->cv.notify_all();
        }
        void send(T value) {
            std::lock_guard lock(s_->mu);
            s_->items.push_back(std::move(value));
            s_->cv.notify_all();
        }

    private:
        std::shared_ptr<Shared> s_;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        // Waits for a value; none when the sender was dropped without sending.
        std::optional<T> recv() {
            std::unique_lock lock(s_->mu);
            s_->cv.wait(lock, [&] { return !s_->items.empty() || s_->sender_gone; });
            return take();
        }
        // Like recv(), but gives up after the timeout (none then as well).
        template <class Rep, class Period>
        std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
            std::unique_lock lock(s_->mu);
            s_->cv.wait_for(lock, timeout, [&] { return !s_->items.empty() || s_->sender_gone; });
            return take();
        }

    private:
        std::optional<T> take() {
            std::optional<T> v;
            if (s_->items.empty()) return v;
            v.emplace(std::move(s_->items.front()));
            s_->items.pop_front();
            return v;
        }
        std::shared_ptr<Shared> s_;
    };

    static std::pair<Sender, Receiver> make() {
        auto s = std::make_shared<Shared>();
        return {Sender(s), Receiver(s)};
    }
};

}  // namespace ruvo
