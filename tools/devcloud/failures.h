#pragma once
// Failures on demand and the request log, for tests. A rule matches a
// request by method (empty or "*": any) and path prefix; it answers the
// request after delay_ms with `status` (0: no answer of its own, the request
// then goes on as usual after the delay), `times` times (-1: until reset).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devcloud {

struct FailureRule {
    std::string method;
    std::string path_prefix = "/";
    int status = 500;
    std::int64_t delay_ms = 0;
    std::int64_t times = 1;
    std::string body = "{\"error\":\"devcloud_failure\"}";
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string authorization;  // the header as received, empty when absent
    std::string content_type;
    std::size_t body_bytes = 0;
    int status = 0;
};

class Failures {
public:
    void add(FailureRule rule);
    // Clears the rules and the request log.
    void reset();
    // The first rule that matches, with one of its times used up.
    std::optional<FailureRule> take(const std::string& method, const std::string& path);

    void log(LoggedRequest request);
    std::vector<LoggedRequest> logged();

    // Sleeps, but returns early once the server is stopping.
    void sleep_for(std::chrono::milliseconds delay) const;
    void stop() { stopping_ = true; }

private:
    std::mutex mutex_;
    std::vector<FailureRule> rules_;
    std::deque<LoggedRequest> log_;
    std::atomic<bool> stopping_{false};
};

}  // namespace devcloud
