/*
 * Keeps test-controlled failure rules and a bounded request log behind one mutex, so request
 * threads and test routes can call add, take, log and reset concurrently. stopping_ is atomic
 * instead, so stop() can end a sleep_for without taking the lock.
 */
#include "failures.h"

#include <algorithm>
#include <thread>

namespace devcloud {

namespace {
// The log keeps the newest 2000 requests; log() drops the oldest beyond that.
constexpr std::size_t kLogLimit = 2000;
}

void Failures::add(FailureRule rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

void Failures::reset() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    log_.clear();
}

std::optional<FailureRule> Failures::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        bool method_matches = it->method.empty() || it->method == "*" || it->method == method;
        if (!method_matches || path.compare(0, it->path_prefix.size(), it->path_prefix) != 0) continue;
        FailureRule rule = *it;
        // A rule with times above zero is removed when its count reaches zero. Times of -1 or 0 is
        // never counted down, so such a rule stays until reset(). The rule is copied before erase
        // because erase invalidates the iterator.
        if (it->times > 0 && --it->times == 0) rules_.erase(it);
        return rule;
    }
    return std::nullopt;
}

void Failures::log(LoggedRequest request) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(request));
    while (log_.size() > kLogLimit) log_.pop_front();
}

std::vector<LoggedRequest> Failures::logged() {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

void Failures::sleep_for(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    // Sleeps in steps of at most 20 ms, so stop() ends the wait within about one step.
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(delay, std::chrono::milliseconds(20)));
}

}  // namespace devcloud
