#pragma once
// The loopback HTTP server that the browser comes back to at the end of a
// sign-in: it listens on 127.0.0.1, answers every request that is not the
// callback with a 404 and keeps waiting, and answers the callback with a
// fixed page.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view APP_NAME = "Davodo Ruvo";

inline constexpr std::string_view PORT_IN_USE =
    "Could not start sign-in: another program is using the port Davodo Ruvo needs.";
inline constexpr std::string_view BROWSER_FAILED = "Could not open your browser.";
inline constexpr std::string_view SIGN_IN_TOO_LONG = "Sign-in took too long. Please try again.";
inline constexpr std::string_view NO_CODE = "The sign-in page did not send a code. Please try again.";

inline constexpr std::size_t REQUEST_BUFFER = 8192;

// Exactly 64 bytes.
inline constexpr std::string_view NOT_FOUND_REPLY =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct CallbackTimes {
    std::chrono::milliseconds sign_in_timeout{300'000};  // counted from the browser being asked to open
    std::chrono::milliseconds poll_pause{100};           // between accepts that found nobody
    std::chrono::milliseconds receive_timeout{5'000};    // per accepted connection
};

// How the wait ended: the code from the callback, a failure text, or cancelled.
struct CallbackOutcome {
    enum class Kind { Code, Failure, Cancelled };
    Kind kind = Kind::Failure;
    std::string text;  // the code, or the failure text

    static CallbackOutcome code(std::string c) { return {Kind::Code, std::move(c)}; }
    static CallbackOutcome failure(std::string t) { return {Kind::Failure, std::move(t)}; }
    static CallbackOutcome cancelled() { return {Kind::Cancelled, {}}; }
};

// Binds 127.0.0.1:`port` (address reuse, backlog 128), makes it non-blocking,
// calls `open_browser` (a failure there ends the wait with BROWSER_FAILED),
// then polls for connections until the callback with `state` arrives, the
// deadline passes or `cancelled` is seen set.
CallbackOutcome wait_for_callback(std::uint16_t port, const std::string& state,
                                  const std::function<Status()>& open_browser, const std::atomic<bool>& cancelled,
                                  const CallbackTimes& times = {});

// What one received request means for the wait.
struct CallbackRequest {
    bool is_callback = false;        // false: answer 404 and go on waiting
    CallbackOutcome outcome;         // when it is the callback
};
CallbackRequest read_callback_request(std::string_view received_bytes, const std::string& state);

// The whole 200 reply with the success or the failure page.
std::string callback_page_reply(bool success);

}  // namespace ruvo
