// The account against the development cloud: browser sign-in through the
// loopback callback, token refresh, the start-up check, sign-out with
// revocation, and removing a capture.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "account/keychain_store.h"
#include "account/remove_capture.h"
#include "account/session_end.h"
#include "account/session_tokens.h"
#include "account/sign_in.h"
#include "cloud/capture_api.h"
#include "cloud/http_agent.h"
#include "unit/account/account_app.h"
#include "unit/account/loopback_client.h"
#include "support/devcloud_process.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Login hint sent with every browser step, and the e-mail a signed-in session is expected to
// carry.
const std::string EMAIL = "me@devcloud.test";
const std::string SESSION_ENDED_TEXT = "Your session ended. Please sign in again.";
// Headings of the loopback callback page. The success page follows a callback with a code even
// when the later exchange fails. The failure page follows a denial.
const std::string SUCCESS_PAGE_HEADING = "<h1>You're signed in</h1>";
const std::string FAILURE_PAGE_HEADING = "<h1>Sign-in did not finish</h1>";

// Each test runs against one cloud process and one program, which fresh_program replaces. Cases in
// loops call cloud.reset() and fresh_program() so that logged requests and program state do not
// carry over.
class AccountFlow : public ::testing::Test {
protected:
    // The cloud member is built before this body runs, so fresh_program can read its base URL.
    AccountFlow() { fresh_program(); }

    // A new program (fake platform, empty keychain, empty list) on the same cloud.
    test::AccountApp& fresh_program() {
        // A new free port each time, so a program from an earlier case never shares the callback
        // port.
        port = test::free_port();
        Settings s;
        s.api_base_url = cloud.base_url();
        s.sign_in_base_url = cloud.base_url();
        s.client_id = "davodo-ruvo-desktop";
        s.callback_port = port;
        // The redirect URI must name the same port as callback_port. The cloud redirects the
        // browser to this URI, and the loopback listener waits on that port.
        s.redirect_uri = "http://localhost:" + std::to_string(port) + "/callback";
        program = std::make_unique<test::AccountApp>(s);
        return *program;
    }
    // References taken from this become invalid after the next fresh_program.
    test::AccountApp& t() { return *program; }

    // The sign-in thread with short limits, as the command starts it.
    std::future<void> start_sign_in() {
        // The flag is set before the thread starts, as the command does, and the tests check that
        // the thread clears it.
        t().app.state->signing_in = true;
        // The worker gets the member `port`, not the callback port in the settings, so a case can
        // point it at a taken port after fresh_program. The future must be waited on, and its
        // destructor would block until the thread ends anyway.
        return std::async(std::launch::async, [this] { run_sign_in(t().app, port, {60'000ms, 20ms, 2'000ms}); });
    }

    // What the browser does: open the authorize page and let the cloud decide,
    // following its redirect to the loopback callback. Answers the callback page.
    std::string browser(const std::string& decision) {
        // Waits until the fake shell records an opened URL. If none comes, the returned text makes
        // the caller's page check fail instead of hanging the test.
        if (!test::AccountApp::eventually([&] { return !t().fake.shell.opened_urls().empty(); })) return "no browser";
        cloud::HttpRequest request;
        request.method = "GET";
        // The first opened URL is the authorize URL. The added query parameters tell the cloud
        // which decision to take and for which e-mail, so there is no page to click through.
        request.url = t().fake.shell.opened_urls().front() + "&devcloud_auto=" + decision + "&login_hint=" + EMAIL;
        auto answer = cloud::HttpAgent().send(request);
        // Returns either the final page body or the transport error text, so a failed check shows
        // what the browser saw.
        return answer ? answer->body : answer.error().text();
    }

    // Mints a fresh session for EMAIL in the cloud and keeps only its refresh token, which has
    // never been used.
    std::string mint() { return cloud.session(EMAIL)["refresh_token"].get<std::string>(); }

    // The extra keys are merged in and override the base ones. For example, fail("POST",
    // "/oauth2/token", 400) sends method, path and status 400. Status 0 with delay_ms only delays
    // the request and lets it through. A rule without times applies once, as the capture case with
    // one 401 shows.
    void fail(const std::string& method, const std::string& path, int status, json extra = json::object()) {
        json rule = {{"method", method}, {"path", path}, {"status", status}};
        rule.update(extra);
        cloud.fail(rule);
    }

    // Statuses of the logged requests of this method to paths that start with `path`.
    std::vector<int> logged(const std::string& method, const std::string& path) {
        // Matches by path prefix, so "/captures/" takes the DELETE of every capture. Statuses come
        // in the cloud's log order, and cloud.reset() empties that log.
        std::vector<int> statuses;
        for (const auto& r : cloud.call("/__devcloud/requests"))
            if (r["method"] == method && r["path"].get<std::string>().starts_with(path))
                statuses.push_back(r["status"].get<int>());
        return statuses;
    }

    // Declared before program, so it is built first and destroyed last.
    test::DevcloudProcess cloud;
    std::uint16_t port = 0;
    std::unique_ptr<test::AccountApp> program;
};

// ---- browser sign-in --------------------------------------------------------

TEST_F(AccountFlow, SignInThroughTheBrowserMakesTheSessionAndStoresTheRefreshToken) {
    // The worker starts first because browser() waits for the URL the worker opens.
    auto worker = start_sign_in();
    EXPECT_NE(browser("allow").find(SUCCESS_PAGE_HEADING), std::string::npos);
    worker.get();

    const std::string url = t().fake.shell.opened_urls().front();
    // The authorize URL carries the client id, the percent-encoded loopback redirect with this
    // test's port, and the openid and email scope. A state value follows, which is not pinned down
    // here.
    EXPECT_TRUE(url.starts_with(cloud.base_url() +
                                "/oauth2/authorize?response_type=code&client_id=davodo-ruvo-desktop"
                                "&redirect_uri=http%3A%2F%2Flocalhost%3A" +
                                std::to_string(port) + "%2Fcallback&scope=openid+email&state="))
        << url;
    // The query ends with the PKCE method S256; the challenge itself is not checked.
    EXPECT_TRUE(url.ends_with("&code_challenge_method=S256")) << url;

    ASSERT_TRUE(t().session());
    EXPECT_EQ(t().session()->email, EMAIL);
    // The expiry comes from the exchange and must lie more than 3000 s ahead.
    EXPECT_GT(t().session()->expires_at, std::chrono::steady_clock::now() + 3000s);
    const auto stored = load_session(t().fake.keychain);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->empty());
    EXPECT_EQ(t().problem(), std::nullopt);
    EXPECT_FALSE(t().app.state->signing_in.load());
    // A single broadcast: the thread announces its outcome once.
    EXPECT_EQ(t().broadcasts(), 1u);

    // The stored refresh token is a live one: an expired session refreshes from it.
    t().app.state->session.with([](std::optional<Session>& s) { s->expires_at = {}; });
    // With expires_at at the clock's epoch the session counts as expired, so this call must
    // refresh from the stored token.
    auto token = valid_token(t().app);
    ASSERT_TRUE(token.ok());
    EXPECT_TRUE(token.value().has_value());
}

TEST_F(AccountFlow, TheSignInCommandBroadcastsAtOnceAndTheThreadFinishesTheSignIn) {
    set_account_problem(t().app, "an earlier problem");
    t().app.state->sign_in_cancelled = true;  // left over from an earlier cancel
    // The command itself clears both leftovers, so the earlier problem and the cancel flag are
    // gone when it returns.
    ASSERT_TRUE(sign_in(t().app).ok());
    EXPECT_TRUE(t().app.state->signing_in.load());
    EXPECT_FALSE(t().app.state->sign_in_cancelled.load());
    EXPECT_EQ(t().problem(), std::nullopt);
    ASSERT_GE(t().broadcasts(), 1u);
    // The first broadcast is sent before the command returns and already says signingIn.
    EXPECT_NE(t().fake.shell.events().front().second.find("\"state\":\"signingIn\""), std::string::npos);

    EXPECT_NE(browser("allow").find(SUCCESS_PAGE_HEADING), std::string::npos);
    // There is no future to wait on here, so the test polls for the thread's second broadcast.
    ASSERT_TRUE(test::AccountApp::eventually([&] { return t().broadcasts() == 2; }));
    EXPECT_FALSE(t().app.state->signing_in.load());
    ASSERT_TRUE(t().session());
    EXPECT_EQ(t().session()->email, EMAIL);
    EXPECT_NE(t().fake.shell.events().back().second.find("\"state\":\"signedIn\""), std::string::npos);
}

TEST_F(AccountFlow, EveryFailedSignInLeavesNoSessionAndShowsItsProblem) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string decision;  // empty: the browser step never comes
        std::string page;      // the page the browser gets
        std::string problem;
        // The exchange gave a refresh token that did not become the session:
        // revoked, as nobody else would ever end it.
        bool revoked = false;
    };
    // Declared outside the loop so the holder keeps the port busy while that case's sign-in runs.
    std::unique_ptr<test::PortHolder> other_program;
    const std::vector<Case> cases = {
        {"denied on the sign-in page", [] {}, "deny", FAILURE_PAGE_HEADING, "The request was denied."},
        {"exchange answered 400", [&] { fail("POST", "/oauth2/token", 400); }, "allow", SUCCESS_PAGE_HEADING,
         "The sign-in was not accepted. Please try again."},
        {"exchange answered 401", [&] { fail("POST", "/oauth2/token", 401); }, "allow", SUCCESS_PAGE_HEADING,
         "The sign-in was not accepted. Please try again."},
        {"exchange answered 500", [&] { fail("POST", "/oauth2/token", 500); }, "allow", SUCCESS_PAGE_HEADING,
         "Could not reach Ruvo to finish signing in."},
        {"no refresh token",
         [&] {
             fail("POST", "/oauth2/token", 200,
                  {{"body", R"({"access_token":"a","id_token":"h.e30.","expires_in":60})"}});
         },
         "allow", SUCCESS_PAGE_HEADING, "Sign-in did not return a session."},
        {"keychain refuses the session", [&] { t().fake.keychain.make_fail("write", "The keychain is locked."); },
         "allow", SUCCESS_PAGE_HEADING, "Could not save the session in your system's password store.", true},
        {"browser does not open", [&] { t().fake.shell.make_fail("open_url", "No application for http"); }, "", "",
         "Could not open your browser."},
        {"port taken",
         [&] {
             // Runs after fresh_program. The settings keep a free callback port, but `port`, which
             // start_sign_in passes to the worker, is the held one.
             other_program = std::make_unique<test::PortHolder>();
             port = other_program->port();
         },
         "", "", "Could not start sign-in: another program is using the port Davodo Ruvo needs."},
    };
    for (const auto& c : cases) {
        cloud.reset();
        fresh_program();
        // arrange runs on the new program, so its failures and port change apply to this case
        // only.
        c.arrange();
        auto worker = start_sign_in();
        // Cases without a decision fail before the browser step, and the worker ends on its own.
        if (!c.decision.empty()) {
            // The page tells how the browser step went; the exchange comes after it.
            EXPECT_NE(browser(c.decision).find(c.page), std::string::npos) << c.name;
        }
        worker.get();
        EXPECT_EQ(t().problem(), c.problem) << c.name;
        EXPECT_FALSE(t().session()) << c.name;
        EXPECT_EQ(load_session(t().fake.keychain), std::nullopt) << c.name;
        EXPECT_FALSE(t().app.state->signing_in.load()) << c.name;
        // Each failure is announced once. None of them leaves a session, a stored token or the
        // signing-in flag.
        EXPECT_EQ(t().broadcasts(), 1u) << c.name;
        if (c.name == "port taken") {
            EXPECT_TRUE(t().fake.shell.opened_urls().empty());  // failed before the browser was asked
        }
        // The refresh token of an exchange that could not be stored is revoked exactly once, and
        // the revocation succeeds.
        if (c.revoked) {
            EXPECT_TRUE(test::AccountApp::eventually([&] { return logged("POST", "/oauth2/revoke") == std::vector<int>{200}; }))
                << c.name;
        }
    }
}

TEST_F(AccountFlow, CancellingClearsTheProblemUnlessTheExchangeAlreadySucceeded) {
    {
        SCOPED_TRACE("cancelled while waiting for the browser");
        // The cancel must clear this problem, not keep it.
        set_account_problem(t().app, "an earlier problem");
        auto worker = start_sign_in();
        // The cancel comes only after the browser was asked, so the worker is waiting on its
        // loopback listener.
        ASSERT_TRUE(test::AccountApp::eventually([&] { return !t().fake.shell.opened_urls().empty(); }));
        ASSERT_TRUE(cancel_sign_in(t().app).ok());
        worker.get();
        EXPECT_EQ(t().problem(), std::nullopt);
        EXPECT_FALSE(t().session());
        EXPECT_FALSE(t().app.state->signing_in.load());
        EXPECT_EQ(t().broadcasts(), 1u);
        // The listener is gone.
        EXPECT_EQ(test::connect_to(port), std::nullopt);
    }
    for (const int status : {0, 500}) {  // 0: the token request goes through after the pause
        SCOPED_TRACE("cancelled after the callback, exchange status " + std::to_string(status));
        cloud.reset();
        fresh_program();
        // The 700 ms delay keeps the exchange in flight while the cancel arrives after the
        // callback page.
        fail("POST", "/oauth2/token", status, {{"delay_ms", 700}});
        auto worker = start_sign_in();
        EXPECT_NE(browser("allow").find(SUCCESS_PAGE_HEADING), std::string::npos);
        ASSERT_TRUE(cancel_sign_in(t().app).ok());  // the exchange is still waiting for its answer
        worker.get();
        // A cancel after the callback does not undo a successful exchange, so the session stays
        // when the token request succeeds. Neither outcome shows a problem.
        EXPECT_EQ(t().session().has_value(), status == 0);
        EXPECT_EQ(t().problem(), std::nullopt);
    }
}

// ---- access tokens ------------------------------------------------------------

TEST_F(AccountFlow, RefreshStoresARotatedTokenAndTakesTheEmailFromTheIdToken) {
    const std::string first = mint();
    // The minted token is used once, and the service rotates it on refresh.
    t().store_session(first);
    auto token = valid_token(t().app);
    ASSERT_TRUE(token.ok());
    ASSERT_TRUE(token.value());
    ASSERT_TRUE(t().session());
    // The returned access token is the one the session now holds, and the e-mail comes from the id
    // token.
    EXPECT_EQ(t().session()->access_token, *token.value());
    EXPECT_EQ(t().session()->email, EMAIL);
    const auto second = load_session(t().fake.keychain);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first);

    // The session in memory is reused: no second refresh, which would rotate the token again.
    auto again = valid_token(t().app);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), token.value());
    EXPECT_EQ(load_session(t().fake.keychain), second);
}

TEST_F(AccountFlow, ARefreshWithoutANewRefreshTokenKeepsTheStoredOneAndThePreviousEmail) {
    // An answer without a refresh token, whose id token gives no e-mail, as the empty e-mail
    // expected at start-up shows.
    const std::string no_email_answer = R"({"access_token":"A2","id_token":"h.e30.s","expires_in":3600})";
    for (const bool earlier_session : {true, false}) {
        SCOPED_TRACE(earlier_session ? "an expired session in memory" : "at start-up");
        cloud.reset();
        fresh_program();
        t().store_session("R1");
        // Expiring now makes the in-memory session stale, so valid_token must refresh it.
        if (earlier_session) t().set_session("A1", "old@devcloud.test", std::chrono::steady_clock::now());
        fail("POST", "/oauth2/token", 200, {{"body", no_email_answer}});
        auto token = valid_token(t().app);
        ASSERT_TRUE(token.ok());
        EXPECT_EQ(token.value(), "A2");
        // The stored token stays R1 because the answer brought no replacement.
        EXPECT_EQ(t().stored_session(), "R1");
        ASSERT_TRUE(t().session());
        // An earlier session's e-mail is carried over. At start-up there is none, so the e-mail
        // stays empty.
        EXPECT_EQ(t().session()->email, earlier_session ? "old@devcloud.test" : "");
    }
}

TEST_F(AccountFlow, ARejectedOrFailedRefreshChangesNothing) {
    // Only 400 and 401 count as a rejection; 403 and 500 are plain failures. In every case the
    // session, the stored token and the expiry stay as they were, and no problem is set.
    for (const int status : {400, 401, 403, 500}) {
        SCOPED_TRACE(status);
        cloud.reset();
        fresh_program();
        t().store_session("R1");
        const auto expired = std::chrono::steady_clock::now() - 1s;
        t().set_session("A1", "old@x", expired);
        fail("POST", "/oauth2/token", status);
        auto token = valid_token(t().app);
        ASSERT_FALSE(token.ok());
        EXPECT_EQ(token.error().is_rejected(), status == 400 || status == 401);
        EXPECT_EQ(t().stored_session(), "R1");
        ASSERT_TRUE(t().session());
        EXPECT_EQ(t().session()->access_token, "A1");
        EXPECT_EQ(t().session()->expires_at, expired);
        EXPECT_EQ(t().problem(), std::nullopt);
    }
}

// Answers of the refresh grant as OpenID Connect servers send them: the id
// token may be left out, and a new refresh token is kept even from an answer
// that fails otherwise (the service has already retired the old one).
TEST_F(AccountFlow, RefreshAnswersKeepTheEmailAndEveryNewRefreshToken) {
    struct Case {
        std::string name;
        std::string answer;
        bool ok;
        std::string stored_after;
    };
    // stored_after shows the rule. A string refresh token in a JSON answer is stored even when the
    // rest of the answer fails, as with an unreadable lifetime or no access token. A non-string
    // token or a non-JSON body keeps R1.
    const std::vector<Case> cases = {
        {"no id token", R"({"access_token":"A2","refresh_token":"R2","expires_in":3600})", true, "R2"},
        {"a null id token", R"({"access_token":"A2","id_token":null,"refresh_token":"R2","expires_in":3600})", true,
         "R2"},
        {"no id token and no refresh token", R"({"access_token":"A2","expires_in":3600})", true, "R1"},
        {"an unreadable lifetime", R"({"access_token":"A2","refresh_token":"R2","expires_in":"soon"})", false, "R2"},
        {"no access token", R"({"refresh_token":"R2","expires_in":3600})", false, "R2"},
        {"a refresh token of the wrong type", R"({"access_token":"A2","refresh_token":7,"expires_in":3600})", false,
         "R1"},
        {"not JSON", R"(refresh_token=R2)", false, "R1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.reset();
        fresh_program();
        t().store_session("R1");
        const auto expired = std::chrono::steady_clock::now() - 1s;
        t().set_session("A1", "old@devcloud.test", expired);
        fail("POST", "/oauth2/token", 200, {{"body", c.answer}});
        auto token = valid_token(t().app);
        EXPECT_EQ(token.ok(), c.ok);
        EXPECT_EQ(t().stored_session(), c.stored_after);
        ASSERT_TRUE(t().session());
        // The earlier e-mail survives every answer here, with or without an id token.
        EXPECT_EQ(t().session()->email, "old@devcloud.test");
        if (c.ok) {
            EXPECT_EQ(token.value(), "A2");
            EXPECT_EQ(t().session()->access_token, "A2");
        } else {
            // None of these broken answers counts as a rejection, so none would end the session.
            EXPECT_FALSE(token.error().is_rejected());
            EXPECT_EQ(t().session()->access_token, "A1");
        }
    }
    // The code exchange still needs its id token: that is where the e-mail comes from.
    fresh_program();
    auto worker = start_sign_in();
    // The rule is added after the worker starts but before the browser step, so it meets the
    // exchange. Without an id token the exchange fails with the could-not-reach problem and leaves
    // no session.
    fail("POST", "/oauth2/token", 200, {{"body", R"({"access_token":"A","refresh_token":"R","expires_in":60})"}});
    EXPECT_NE(browser("allow").find(SUCCESS_PAGE_HEADING), std::string::npos);
    worker.get();
    EXPECT_EQ(t().problem(), "Could not reach Ruvo to finish signing in.");
    EXPECT_FALSE(t().session());
}

// A service that rotates refresh tokens takes a second use of one as theft and
// ends the session: callers that need a token while a refresh runs wait for
// it and share its outcome.
TEST_F(AccountFlow, CallersShareTheOneRefreshInFlight) {
    t().store_session(mint());
    fail("POST", "/oauth2/token", 0, {{"delay_ms", 1500}});  // long enough for the others to come
    auto first = std::async(std::launch::async, [&] { return valid_token(t().app); });
    // Polls under the session line's mutex until the first caller has marked a refresh in flight,
    // so the three others arrive during it.
    ASSERT_TRUE(test::AccountApp::eventually([&] {
        std::lock_guard lock(t().app.state->session_line.mutex);
        return t().app.state->session_line.refreshing;
    }));
    std::vector<std::future<TokenOutcome>> others;
    for (int i = 0; i < 3; ++i) others.push_back(std::async(std::launch::async, [&] { return valid_token(t().app); }));

    auto token = first.get();
    ASSERT_TRUE(token.ok());
    ASSERT_TRUE(token.value());
    for (auto& other : others) {
        auto shared = other.get();
        ASSERT_TRUE(shared.ok());
        EXPECT_EQ(shared.value(), token.value());
    }
    // A single token request reached the cloud, and it was answered with 200.
    EXPECT_EQ(logged("POST", "/oauth2/token"), std::vector<int>{200});
    ASSERT_TRUE(t().session());
    EXPECT_EQ(t().session()->email, EMAIL);

    // A failed refresh is shared the same way, and the next caller tries again.
    t().app.state->session.with([](std::optional<Session>& s) { s->expires_at = {}; });
    cloud.reset();
    // The waiting caller gets the same failure without a request of its own, so only one 503 is
    // logged.
    fail("POST", "/oauth2/token", 503, {{"delay_ms", 1500}});
    auto failing = std::async(std::launch::async, [&] { return valid_token(t().app); });
    ASSERT_TRUE(test::AccountApp::eventually([&] {
        std::lock_guard lock(t().app.state->session_line.mutex);
        return t().app.state->session_line.refreshing;
    }));
    auto waiting = std::async(std::launch::async, [&] { return valid_token(t().app); });
    EXPECT_FALSE(failing.get().ok());
    EXPECT_FALSE(waiting.get().ok());
    EXPECT_EQ(logged("POST", "/oauth2/token"), std::vector<int>{503});
    // The failure is not cached. This caller refreshes anew, and the one-time rule is used up, so
    // it succeeds.
    EXPECT_TRUE(valid_token(t().app).ok());
}

// Answers that arrive after the user signed out belong to a session that has
// ended: they store no token, set no problem and touch no list.
TEST_F(AccountFlow, LateAnswersAfterASignOutChangeNothing) {
    {
        SCOPED_TRACE("a refresh");
        t().store_session(mint());
        fail("POST", "/oauth2/token", 0, {{"delay_ms", 1500}});
        // The sign-out's revocation would make the refresh fail: here it gets an answer with tokens.
        fail("POST", "/oauth2/revoke", 500);
        auto late = std::async(std::launch::async, [&] { return valid_token(t().app); });
        ASSERT_TRUE(test::AccountApp::eventually([&] {
            std::lock_guard lock(t().app.state->session_line.mutex);
            return t().app.state->session_line.refreshing;
        }));
        // The sign-out happens while the refresh is still waiting for its answer.
        ASSERT_TRUE(sign_out(t().app).ok());
        auto token = late.get();
        ASSERT_TRUE(token.ok());
        // The late caller gets a successful call with no token, which is the signed-out state and
        // not an error.
        EXPECT_EQ(token.value(), std::nullopt);  // signed out
        EXPECT_EQ(logged("POST", "/oauth2/token"), std::vector<int>{200});  // the answer came, and was dropped
        EXPECT_FALSE(t().session());
        EXPECT_EQ(t().stored_session(), std::nullopt);
        EXPECT_EQ(t().problem(), std::nullopt);
    }
    {
        SCOPED_TRACE("a refresh the service rejects");
        cloud.reset();
        fresh_program();
        t().store_session("revoked-long-ago");
        fail("POST", "/oauth2/token", 400, {{"delay_ms", 1500}});
        t().add_entries({{1, "r1"}});
        // The start-up check runs the refresh that the service rejects after the delay.
        auto check = std::async(std::launch::async, [&] { check_session_worker(t().app); });
        ASSERT_TRUE(test::AccountApp::eventually([&] {
            std::lock_guard lock(t().app.state->session_line.mutex);
            return t().app.state->session_line.refreshing;
        }));
        ASSERT_TRUE(sign_out(t().app).ok());
        check.get();
        EXPECT_EQ(t().problem(), std::nullopt);  // not "Your session ended" after a sign-out of one's own
    }
    {
        SCOPED_TRACE("a code exchange");
        cloud.reset();
        fresh_program();
        // The delay holds the exchange so the sign-out can land between the callback page and the
        // token answer.
        fail("POST", "/oauth2/token", 0, {{"delay_ms", 1500}});
        auto worker = start_sign_in();
        auto page = std::async(std::launch::async, [&] { return browser("allow"); });
        // The exchange follows the answered callback; the sign-out overtakes the sign-in.
        EXPECT_NE(page.get().find(SUCCESS_PAGE_HEADING), std::string::npos);
        // The callback page has already been served, so the exchange is in flight when the
        // sign-out comes.
        ASSERT_TRUE(sign_out(t().app).ok());
        worker.get();
        EXPECT_FALSE(t().session());
        EXPECT_EQ(t().stored_session(), std::nullopt);
        EXPECT_EQ(t().problem(), std::nullopt);
        // Nobody would ever end the session that the exchange made: it is revoked.
        EXPECT_TRUE(test::AccountApp::eventually([&] { return logged("POST", "/oauth2/revoke") == std::vector<int>{200}; }));
    }
}

// ---- start-up check --------------------------------------------------------------

TEST_F(AccountFlow, TheStartUpCheckSignsInEndsARejectedSessionAndIgnoresFailures) {
    {
        SCOPED_TRACE("a live stored session");
        t().store_session(mint());
        t().add_entries({{1, "r1"}});
        // Runs synchronously, so the checks below see its final state.
        check_session_worker(t().app);
        ASSERT_TRUE(t().session());
        EXPECT_EQ(t().session()->email, EMAIL);
        EXPECT_EQ(t().history_ids(), (std::vector<std::uint64_t>{1}));
        EXPECT_EQ(t().broadcasts(), 1u);
    }
    {
        SCOPED_TRACE("a stored session the service rejects");
        fresh_program();
        t().store_session("revoked-long-ago");
        t().add_entries({{2, "r2"}, {1, "r1"}});
        check_session_worker(t().app);
        EXPECT_FALSE(t().session());
        // A rejected session clears the list in memory and in the state file, deletes the stored
        // token, and shows the session-ended problem.
        EXPECT_TRUE(t().history_ids().empty());
        EXPECT_NE(t().state_file_text().find("\"history\": []"), std::string::npos);
        EXPECT_EQ(t().stored_session(), std::nullopt);
        EXPECT_EQ(t().problem(), SESSION_ENDED_TEXT);
        EXPECT_EQ(t().broadcasts(), 1u);
    }
    {
        SCOPED_TRACE("the service fails");
        fresh_program();
        t().store_session("R1");
        t().add_entries({{1, "r1"}});
        fail("POST", "/oauth2/token", 503);
        check_session_worker(t().app);
        // A failing service leaves the program signed out for now. It keeps the stored token and
        // the list so a later try can succeed, and shows no problem.
        EXPECT_FALSE(t().session());
        EXPECT_EQ(t().stored_session(), "R1");
        EXPECT_EQ(t().history_ids(), (std::vector<std::uint64_t>{1}));
        EXPECT_EQ(t().problem(), std::nullopt);
        EXPECT_EQ(t().broadcasts(), 1u);
    }
}

// ---- sign-out ------------------------------------------------------------------

TEST_F(AccountFlow, SignOutClearsEverythingLocallyThenRevokesTheStoredToken) {
    const std::string refresh = mint();
    t().store_session(refresh);
    ASSERT_TRUE(valid_token(t().app).ok());
    // The refresh has just rotated the token, so sign-out must revoke this new one.
    const std::string rotated = *t().stored_session();
    t().add_entries({{1, "r1"}});
    set_account_problem(t().app, "old problem");

    // All local state is cleared, with one broadcast, before sign_out returns. The revocation
    // follows later, hence the polling.
    ASSERT_TRUE(sign_out(t().app).ok());
    EXPECT_FALSE(t().session());
    EXPECT_EQ(t().stored_session(), std::nullopt);
    EXPECT_TRUE(t().history_ids().empty());
    EXPECT_EQ(t().problem(), std::nullopt);
    EXPECT_EQ(t().broadcasts(), 1u);

    ASSERT_TRUE(test::AccountApp::eventually([&] { return logged("POST", "/oauth2/revoke") == std::vector<int>{200}; }));
    // After revocation the service refuses the rotated token as a rejection.
    auto refused = cloud::refresh_tokens(sign_in_service(t().app.settings), rotated);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is_rejected());
}

TEST_F(AccountFlow, AFailingRevocationChangesNothing) {
    t().store_session(mint());
    // A failed revocation is not reported: there is no problem and no notice, and the local
    // sign-out stands.
    fail("POST", "/oauth2/revoke", 500);
    ASSERT_TRUE(sign_out(t().app).ok());
    ASSERT_TRUE(test::AccountApp::eventually([&] { return logged("POST", "/oauth2/revoke") == std::vector<int>{500}; }));
    EXPECT_FALSE(t().session());
    EXPECT_EQ(t().problem(), std::nullopt);
    EXPECT_EQ(t().notice(), std::nullopt);
    EXPECT_EQ(t().broadcasts(), 1u);
}

// ---- removing a capture ------------------------------------------------------------

TEST_F(AccountFlow, RemovingACaptureDeletesItInTheCloudFirst) {
    struct Case {
        std::string name;
        std::function<void()> arrange;  // runs after a live session is in the keychain
        enum { Removed, RemovedButNotSaved, SessionEnded, StillOnline } outcome;
    };
    // In each case a 401 or 403 on the retry, a rejected refresh or a missing stored session ends
    // the session. Server errors, a 404, a failed renewal and an unreachable API keep the entry
    // and report it is still online. In the unreachable case the capture API points at a free port
    // with nothing listening while sign-in still uses the cloud.
    const std::vector<Case> cases = {
        {"deleted", [] {}, Case::Removed},
        {"deleted, state.json cannot be written",
         [&] { std::filesystem::create_directories(t().state_file() / "in the way"); }, Case::RemovedButNotSaved},
        // A refused access token is renewed once and the deletion made again.
        {"delete answered 401 once", [&] { fail("DELETE", "/captures/", 401); }, Case::Removed},
        {"delete answered 401 twice", [&] { fail("DELETE", "/captures/", 401, {{"times", 2}}); }, Case::SessionEnded},
        {"delete answered 403 twice", [&] { fail("DELETE", "/captures/", 403, {{"times", 2}}); }, Case::SessionEnded},
        {"delete answered 401, then the renewal rejected",
         [&] {
             ASSERT_TRUE(valid_token(t().app).ok());  // the session's token, before the rules
             fail("DELETE", "/captures/", 401);
             fail("POST", "/oauth2/token", 400);
         },
         Case::SessionEnded},
        {"delete answered 401, then the renewal failed",
         [&] {
             ASSERT_TRUE(valid_token(t().app).ok());
             fail("DELETE", "/captures/", 401);
             fail("POST", "/oauth2/token", 502);
         },
         Case::StillOnline},
        {"delete answered 500", [&] { fail("DELETE", "/captures/", 500); }, Case::StillOnline},
        {"delete answered 404", [&] { fail("DELETE", "/captures/", 404); }, Case::StillOnline},
        {"capture API unreachable",
         [&] { t().app.settings.api_base_url = "http://127.0.0.1:" + std::to_string(test::free_port()); },
         Case::StillOnline},
        {"refresh rejected", [&] { fail("POST", "/oauth2/token", 400); }, Case::SessionEnded},
        {"refresh failed", [&] { fail("POST", "/oauth2/token", 502); }, Case::StillOnline},
        {"signed out", [&] { delete_session(t().fake.keychain); }, Case::SessionEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.reset();
        fresh_program();
        // A real capture of this account, and a list with it and one more.
        const json minted = cloud.session(EMAIL);
        // The capture is made with the minted access token of the same session whose refresh token
        // goes into the keychain, so it belongs to this account.
        auto started = cloud::create_capture(cloud.base_url(), minted["access_token"].get<std::string>(),
                                             {{"bytes", 1}, {"width", 1}, {"height", 1}, {"takenAt", 1}});
        ASSERT_TRUE(started.ok());
        const std::string remote_id = started->id;
        t().store_session(minted["refresh_token"].get<std::string>());
        // Local id 2 appears twice with the same remote id, and a removal must take out both
        // entries.
        t().add_entries({{2, remote_id}, {1, "other"}, {2, remote_id}});
        c.arrange();

        // Deletes remote_id for local id 2 synchronously. Each outcome is announced by exactly one
        // broadcast.
        remove_capture_worker(t().app, remote_id, 2);
        EXPECT_EQ(t().broadcasts(), 1u);
        switch (c.outcome) {
            case Case::Removed:
                EXPECT_EQ(t().history_ids(), (std::vector<std::uint64_t>{1}));  // both copies of id 2
                EXPECT_EQ(t().notice(), std::nullopt);
                EXPECT_EQ(t().problem(), std::nullopt);
                // The cloud no longer lists the capture. The state file drops it but keeps the
                // other entry.
                for (const auto& capture : cloud.call("/__devcloud/captures")) EXPECT_NE(capture["id"], remote_id);
                EXPECT_EQ(t().state_file_text().find(remote_id), std::string::npos);
                EXPECT_NE(t().state_file_text().find("\"other\""), std::string::npos);
                break;
            case Case::RemovedButNotSaved:
                EXPECT_EQ(t().history_ids(), (std::vector<std::uint64_t>{1}));
                // The list still changes in memory although saving failed, and the failure comes
                // as a notice, not a problem.
                EXPECT_EQ(t().notice(), (Notice{"problem", "Your recent captures could not be saved: Is a directory"}));
                EXPECT_EQ(t().problem(), std::nullopt);
                break;
            case Case::SessionEnded:
                // An ended session clears the list and the stored token. The session-ended problem
                // replaces any notice.
                EXPECT_TRUE(t().history_ids().empty());
                EXPECT_EQ(t().problem(), SESSION_ENDED_TEXT);
                EXPECT_EQ(t().stored_session(), std::nullopt);
                EXPECT_EQ(t().notice(), std::nullopt);
                break;
            case Case::StillOnline:
                // When the cloud copy may still exist, the list keeps all three entries in order,
                // and a notice asks the user to try again.
                EXPECT_EQ(t().history_ids(), (std::vector<std::uint64_t>{2, 1, 2}));
                EXPECT_EQ(t().notice(),
                          (Notice{"problem", "Could not reach Ruvo, so the screenshot is still online. Please try again."}));
                EXPECT_EQ(t().problem(), std::nullopt);
                break;
        }
    }
}

TEST_F(AccountFlow, TheRemoveCommandAnswersAtOnceAndTheWorkerFinishesOnItsOwn) {
    const json minted = cloud.session(EMAIL);
    auto started = cloud::create_capture(cloud.base_url(), minted["access_token"].get<std::string>(),
                                         {{"bytes", 1}, {"width", 1}, {"height", 1}, {"takenAt", 1}});
    ASSERT_TRUE(started.ok());
    t().store_session(minted["refresh_token"].get<std::string>());
    t().add_entries({{5, started->id}});
    // The command returns before the deletion is done. The worker's single broadcast shows that it
    // finished.
    ASSERT_TRUE(remove_capture(t().app, 5).ok());
    ASSERT_TRUE(test::AccountApp::eventually([&] { return t().broadcasts() == 1; }));
    EXPECT_TRUE(t().history_ids().empty());
    EXPECT_EQ(t().notice(), std::nullopt);
}

}  // namespace
}  // namespace ruvo
