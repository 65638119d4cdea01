/*
 * Runs wait_for_callback against real loopback connections. Wait starts it on an async thread on a
 * free port and fulfils a promise when the server asks for the browser. On destruction it cancels
 * and waits, so no task outlives the test. Tests send raw requests with test::exchange, compare
 * replies and outcomes, and check that the port stops accepting once the wait has ended. Other
 * tests call wait_for_callback directly for a taken port, a browser that fails, an early cancel
 * and the deadline.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "account/callback_server.h"
#include "loopback_client.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;

const std::string WAIT_STATE = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedface";

// One wait_for_callback on its own thread, on a fresh port, with short limits.
class Wait {
public:
    // The first CallbackTimes field is the overall deadline, as TheDeadlineEndsTheWait shows by
    // shortening it to 200 ms.
    explicit Wait(CallbackTimes times = {60'000ms, 20ms, 300ms}, Status browser = {})
        : port_(test::free_port()), browser_(std::move(browser)) {
        // The task captures this and reads port_, browser_, cancelled_ and browser_opened_, so a
        // Wait must stay where it was built.
        result_ = std::async(std::launch::async, [this, times] {
            return wait_for_callback(
                port_, WAIT_STATE,
                [this] {
                    // Called by the server once it is listening, which is what lets
                    // wait_for_browser stand for "ready to connect".
                    browser_opened_.set_value();
                    return browser_;
                },
                cancelled_, times);
        });
    }
    ~Wait() {
        // Cancelling first lets the task return, and waiting keeps it from touching members after
        // they are destroyed.
        cancelled_ = true;
        if (result_.valid()) result_.wait();
    }

    // Blocks until the server has asked for the browser (it listens by then).
    void wait_for_browser() { browser_opened_.get_future().wait(); }
    std::uint16_t port() const { return port_; }
    void cancel() { cancelled_ = true; }
    CallbackOutcome outcome() { return result_.get(); }
    // A zero-length wait_for checks readiness without blocking.
    bool ended() { return result_.wait_for(0s) == std::future_status::ready; }

private:
    std::uint16_t port_;
    Status browser_;
    std::atomic<bool> cancelled_{false};
    std::promise<void> browser_opened_;
    std::future<CallbackOutcome> result_;
};

// Builds a minimal GET request with a Host header and the blank line that ends it.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

TEST(CallbackServer, AnswersEverythingElseWith404AndCompletesOnTheCallback) {
    Wait wait;
    wait.wait_for_browser();
    const std::vector<std::string> not_callbacks = {
        "POST /callback?state=" + WAIT_STATE + "&code=c HTTP/1.1\r\n\r\n",
        "get /callback?state=" + WAIT_STATE + "&code=c HTTP/1.1\r\n\r\n",
        get("/callback/?state=" + WAIT_STATE + "&code=c"),
        get("/Callback?state=" + WAIT_STATE + "&code=c"),
        get("/callback?state=wrong&code=c"),
        get("/callback?code=c"),
        get(":99999/callback?state=" + WAIT_STATE + "&code=c"),
        get("/favicon.ico"),
        "",  // a connection that sends nothing gets its 404 after the receive time-out
    };
    for (const auto& request : not_callbacks) {
        EXPECT_EQ(test::exchange(wait.port(), request), NOT_FOUND_REPLY) << request;
        // Each non-callback request must leave the wait running.
        EXPECT_FALSE(wait.ended()) << request;
    }

    EXPECT_EQ(test::exchange(wait.port(), get("/callback?state=" + WAIT_STATE + "&code=the-code")),
              callback_page_reply(true));
    const CallbackOutcome outcome = wait.outcome();
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Code);
    EXPECT_EQ(outcome.text, "the-code");
    // The listener is closed once the callback has been taken.
    EXPECT_EQ(test::connect_to(wait.port()), std::nullopt);
}

TEST(CallbackServer, AFailedCallbackGetsTheFailurePageAndEndsTheWait) {
    Wait wait;
    wait.wait_for_browser();
    EXPECT_EQ(test::exchange(wait.port(), get("/callback?state=" + WAIT_STATE + "&error=denied&error_description=Nope")),
              callback_page_reply(false));
    const CallbackOutcome outcome = wait.outcome();
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Failure);
    EXPECT_EQ(outcome.text, "Nope");
}

TEST(CallbackServer, ATakenPortFailsAtOnceWithoutOpeningTheBrowser) {
    // PortHolder keeps a port occupied, so the listener cannot bind to it.
    test::PortHolder other_program;
    std::atomic<bool> cancelled{false};
    bool browser_asked = false;
    const CallbackOutcome outcome = wait_for_callback(
        other_program.port(), WAIT_STATE,
        [&] {
            browser_asked = true;
            return Status();
        },
        cancelled);
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Failure);
    EXPECT_EQ(outcome.text, "Could not start sign-in: another program is using the port Davodo Ruvo needs.");
    // A port that cannot be bound must fail before the browser opener is called.
    EXPECT_FALSE(browser_asked);
}

TEST(CallbackServer, ABrowserThatWillNotOpenEndsTheWaitAndFreesThePort) {
    const std::uint16_t port = test::free_port();
    std::atomic<bool> cancelled{false};
    const CallbackOutcome outcome =
        wait_for_callback(port, WAIT_STATE, [] { return Status(fail("no handler for http")); }, cancelled);
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Failure);
    EXPECT_EQ(outcome.text, "Could not open your browser.");
    EXPECT_EQ(test::connect_to(port), std::nullopt);
}

TEST(CallbackServer, CancelEndsTheWaitWhileNothingArrives) {
    Wait wait;  // a deadline of a minute: only the cancel can end it in time for the test
    wait.wait_for_browser();
    wait.cancel();
    EXPECT_EQ(wait.outcome().kind, CallbackOutcome::Kind::Cancelled);
}

TEST(CallbackServer, CancelledBeforeTheFirstAcceptEndsBeforeAnyRequestIsRead) {
    const std::uint16_t port = test::free_port();
    std::atomic<bool> cancelled{false};
    const CallbackOutcome outcome = wait_for_callback(
        port, WAIT_STATE,
        [&] {
            // Setting the flag inside the opener means it is already set before the server's first
            // accept.
            cancelled = true;  // the user pressed Cancel while the browser was opening
            return Status();
        },
        cancelled);
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Cancelled);
}

TEST(CallbackServer, TheDeadlineEndsTheWait) {
    // No request is sent and wait_for_browser is not called. outcome() blocks until the 200 ms
    // deadline ends the wait.
    Wait wait({200ms, 20ms, 300ms});
    const CallbackOutcome outcome = wait.outcome();
    EXPECT_EQ(outcome.kind, CallbackOutcome::Kind::Failure);
    EXPECT_EQ(outcome.text, "Sign-in took too long. Please try again.");
}

}  // namespace
}  // namespace ruvo
