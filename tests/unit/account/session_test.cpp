/*
 * Exercises the account layer against test::AccountApp, a fake app whose session, keychain, state
 * file, problem text and broadcasts the tests read back. It covers taking the e-mail from an ID
 * token, when a cached access token is reused, and how fresh tokens replace the session. It also
 * covers the paths that end a session, the guards on the sign-in command and removing a capture.
 * The last test shows how each worker turns a thrown exception into its own failure result. Most
 * cases build a fresh AccountApp, so no state carries between them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "account/remove_capture.h"
#include "account/session_end.h"
#include "account/session_tokens.h"
#include "account/sign_in.h"
#include "account_app.h"
#include "support/base64.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// Unpadded URL-safe base64, the encoding of token pieces, so payloads can be written below as
// plain JSON.
std::string b64(const std::string& text) { return base64::encode(text, base64::Alphabet::UrlSafe, false); }

TEST(IdTokenEmail, ComesFromThePayloadOrFallsBack) {
    struct Case {
        std::string name;
        std::string id_token;
        std::string email;
    };
    const std::string head = b64(R"({"alg":"none"})");
    // The payload is the piece after the first dot, ending at the next dot or at the end of the
    // string. Trailing "=" padding and white space after the object are accepted. Anything else
    // after the object, a non-string or absent e-mail, or base64 that does not decode cleanly
    // gives the fallback. An empty e-mail string is returned as it is.
    const std::vector<Case> cases = {
        {"three pieces", head + "." + b64(R"({"email":"a@b.c"})") + ".sig", "a@b.c"},
        {"one dot", head + "." + b64(R"({"email":"a@b.c"})"), "a@b.c"},
        {"empty e-mail", head + "." + b64(R"({"email":""})") + ".", ""},
        {"padding removed", head + "." + b64(R"({"email":"ab@c"})") + "==" + ".", "ab@c"},
        {"white space after the object", head + "." + b64("{\"email\":\"w@x\"} \n") + ".", "w@x"},
        {"non-ASCII e-mail", head + "." + b64("{\"email\":\"\xC3\xA9@x\"}") + ".", "\xC3\xA9@x"},
        {"no dot", "abc", "fallback@x"},
        // {"email":"a@b.c","p":"~~"}: the URL-safe alphabet's "-" is read, the standard "+" is not.
        {"URL-safe alphabet", head + ".eyJlbWFpbCI6ImFAYi5jIiwicCI6In5-In0.", "a@b.c"},
        {"standard alphabet", head + ".eyJlbWFpbCI6ImFAYi5jIiwicCI6In5+In0.", "fallback@x"},
        {"one character left over", head + ".eyJlbWFpbCI6ImFAYi5jIiwicCI6In5-In0A.", "fallback@x"},
        {"leftover bits", head + ".e2" + ".", "fallback@x"},  // "e2" leaves set bits
        {"not JSON", head + "." + b64("email") + ".", "fallback@x"},
        {"NUL after the JSON", head + "." + b64(std::string("{\"email\":\"a@b\"}\0", 16)) + ".", "fallback@x"},
        {"something after the JSON", head + "." + b64(R"({"email":"a@b"}x)") + ".", "fallback@x"},
        {"not an object", head + "." + b64(R"(["a@b.c"])") + ".", "fallback@x"},
        {"e-mail a number", head + "." + b64(R"({"email":5})") + ".", "fallback@x"},
        {"e-mail null", head + "." + b64(R"({"email":null})") + ".", "fallback@x"},
        {"no e-mail", head + "." + b64(R"({"sub":"1"})") + ".", "fallback@x"},
        {"empty payload", head + "..", "fallback@x"},
    };
    // Each row's name goes into the failure message, so the failing case is visible.
    for (const auto& c : cases) EXPECT_EQ(email_from_id_token(c.id_token, "fallback@x"), c.email) << c.name;
}

TEST(ValidToken, ReusesOnlyATokenThatExpiresMoreThanSixtySecondsAhead) {
    // With nothing in the keychain a refresh answers "signed out", which tells
    // it apart from reuse without any network.
    const SteadyTime now = std::chrono::steady_clock::now();
    struct Case {
        std::string name;
        SteadyTime expires_at;
        bool reused;
    };
    // The boundary is strict: a token expiring exactly 60 s from now counts as stale, while one
    // that expires a nanosecond later is reused.
    const std::vector<Case> cases = {
        {"60 s and 1 ns", now + 60s + 1ns, true},
        {"an hour", now + 3600s, true},
        {"exactly 60 s", now + 60s, false},
        {"59 s", now + 59s, false},
        {"already expired", now - 1s, false},
    };
    for (const auto& c : cases) {
        test::AccountApp t;
        t.set_session("access-1", "me@x", c.expires_at);
        // now is passed in rather than read inside, so the case boundaries hold exactly.
        auto token = valid_token(t.app, now);
        ASSERT_TRUE(token.ok()) << c.name;
        // A stale token gives an ok result without a value, the refresh's signed-out answer, not
        // an error.
        EXPECT_EQ(token.value(), c.reused ? std::optional<std::string>("access-1") : std::nullopt) << c.name;
        // An expired session is not removed from memory.
        ASSERT_TRUE(t.session()) << c.name;
        EXPECT_EQ(t.session()->access_token, "access-1");
    }
}

TEST(ApplyTokens, ReplacesTheSessionWithTheExpiryFromNow) {
    test::AccountApp t;
    // The old session carries the default time point, so replacing it does not depend on it still
    // being valid.
    t.set_session("old", "old@x", SteadyTime{});
    const SteadyTime now = std::chrono::steady_clock::now();
    // The ID token's middle piece carries the new e-mail; 3600 is the lifetime in seconds.
    cloud::Tokens tokens{"new-access", "h." + b64(R"({"email":"new@x"})") + ".s", std::string("refresh"), 3600};
    // The e-mail argument is kept when the ID token yields none, as the second call shows.
    apply_tokens(*t.app.state, tokens, "old@x", now);
    ASSERT_TRUE(t.session());
    EXPECT_EQ(t.session()->access_token, "new-access");
    EXPECT_EQ(t.session()->email, "new@x");
    EXPECT_EQ(t.session()->expires_at, now + 3600s);

    tokens.expires_in = UINT64_MAX;  // longer than the clock can count: never expires
    tokens.id_token = "no-email";
    // An ID token with no dot yields no e-mail, so the e-mail passed in is used.
    apply_tokens(*t.app.state, tokens, "old@x", now);
    // The expiry saturates at the clock's maximum instead of overflowing.
    EXPECT_EQ(t.session()->expires_at, SteadyTime::max());
    EXPECT_EQ(t.session()->email, "old@x");
}

TEST(SessionEnd, SignOutLocallyEmptiesHistoryAndKeychainButKeepsSettings) {
    test::AccountApp t;
    t.add_entries({{7, "r7"}, {3, "r3"}});
    t.app.state->store.with([](Store& s) {
        s.open_after = false;
        s.area_shortcut = "Ctrl+KeyS";
    });
    t.set_session("a", "me@x", std::chrono::steady_clock::now() + 1h);
    t.store_session("refresh");
    // Set beforehand to show which step touches the problem text.
    set_account_problem(t.app, "earlier problem");

    sign_out_locally(t.app);
    EXPECT_FALSE(t.session());
    EXPECT_FALSE(t.stored_session());
    EXPECT_TRUE(t.history_ids().empty());
    EXPECT_EQ(t.problem(), "earlier problem");  // not touched here
    // Only the history goes: next_id keeps its value of 7, and the two settings changed above
    // survive.
    const Store saved = t.app.state->store.copy();
    EXPECT_EQ(saved.next_id, 7u);
    EXPECT_FALSE(saved.open_after);
    EXPECT_EQ(saved.area_shortcut, "Ctrl+KeyS");
    // The state file on disk is rewritten with the empty history too.
    EXPECT_NE(t.state_file_text().find("\"history\": []"), std::string::npos) << t.state_file_text();
    EXPECT_EQ(t.broadcasts(), 0u);

    // end_session adds the sign-in-again text on top of the local sign-out, and it still
    // broadcasts nothing.
    end_session(t.app);
    EXPECT_EQ(t.problem(), "Your session ended. Please sign in again.");
    EXPECT_EQ(t.broadcasts(), 0u);
}

TEST(SessionEnd, SignOutWithoutAStoredSessionStillEmptiesTheListAndBroadcasts) {
    test::AccountApp t;
    t.add_entries({{1, "r1"}});
    set_account_problem(t.app, "Your session ended. Please sign in again.");
    // sign_out clears the problem and broadcasts once, even with nothing in the keychain.
    ASSERT_TRUE(sign_out(t.app).ok());
    EXPECT_TRUE(t.history_ids().empty());
    // The state file now exists, showing that the emptied history was saved.
    EXPECT_TRUE(std::filesystem::exists(t.state_file()));
    EXPECT_EQ(t.problem(), std::nullopt);
    EXPECT_EQ(t.broadcasts(), 1u);
}

TEST(SessionEnd, AFailedSaveDoesNotStopTheSignOut) {
    test::AccountApp t;
    t.add_entries({{1, "r1"}});
    std::filesystem::create_directories(t.state_file());  // a folder where the file should go
    t.set_session("a", "me@x", std::chrono::steady_clock::now() + 1h);
    // Saving fails because the path is a folder, yet sign_out returns ok and still clears the
    // session and history.
    ASSERT_TRUE(sign_out(t.app).ok());
    EXPECT_FALSE(t.session());
    EXPECT_TRUE(t.history_ids().empty());
    EXPECT_EQ(t.broadcasts(), 1u);
}

TEST(SessionCheck, WithNoStoredSessionChangesNothingAndStillBroadcasts) {
    test::AccountApp t;
    t.add_entries({{1, "r1"}});
    // With nothing in the keychain the check leaves history, problem and state file as they were,
    // yet it broadcasts once.
    check_session_worker(t.app);
    EXPECT_FALSE(t.session());
    EXPECT_EQ(t.history_ids(), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(t.problem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(t.state_file()));
    EXPECT_EQ(t.broadcasts(), 1u);
}

TEST(SignInCommand, StartsNothingWhileSignedInOrSigningIn) {
    {
        test::AccountApp t;
        t.set_session("a", "me@x", SteadyTime{});  // even an expired session counts
        set_account_problem(t.app, "kept");
        // sign_in returns ok without starting: signing_in stays false, the problem is kept and
        // nothing is broadcast.
        ASSERT_TRUE(sign_in(t.app).ok());
        EXPECT_FALSE(t.app.state->signing_in.load());
        EXPECT_EQ(t.problem(), "kept");
        EXPECT_EQ(t.broadcasts(), 0u);
    }
    {
        test::AccountApp t;
        // An attempt is already running, so a second sign_in must neither clear its cancel flag
        // nor open a browser.
        t.app.state->signing_in = true;
        t.app.state->sign_in_cancelled = true;
        set_account_problem(t.app, "kept");
        ASSERT_TRUE(sign_in(t.app).ok());
        EXPECT_TRUE(t.app.state->sign_in_cancelled.load());
        EXPECT_EQ(t.problem(), "kept");
        EXPECT_EQ(t.broadcasts(), 0u);
        EXPECT_TRUE(t.fake.shell.opened_urls().empty());
    }
}

TEST(SignInCommand, CancelOnlyRaisesTheFlag) {
    test::AccountApp t;
    // Cancelling only raises sign_in_cancelled; it leaves signing_in alone and does not broadcast.
    ASSERT_TRUE(cancel_sign_in(t.app).ok());
    EXPECT_TRUE(t.app.state->sign_in_cancelled.load());
    EXPECT_FALSE(t.app.state->signing_in.load());
    EXPECT_EQ(t.broadcasts(), 0u);
}

TEST(RemoveCapture, AnUnknownIdDoesNothing) {
    test::AccountApp t;
    t.add_entries({{1, "r1"}});
    // An id not in the history still returns ok, with no broadcast.
    ASSERT_TRUE(remove_capture(t.app, 2).ok());
    EXPECT_EQ(t.history_ids(), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(t.broadcasts(), 0u);
}

TEST(RemoveCapture, WhileSignedOutTheWorkerEndsTheSession) {
    test::AccountApp t;
    t.add_entries({{2, "r2"}, {1, "r1"}});
    // Signed out, the worker ends the session: the whole history, not just entry 1, is emptied.
    // The problem text is set instead of a notice, and one broadcast follows.
    remove_capture_worker(t.app, "r1", 1);
    EXPECT_TRUE(t.history_ids().empty());
    EXPECT_EQ(t.problem(), "Your session ended. Please sign in again.");
    EXPECT_EQ(t.notice(), std::nullopt);
    EXPECT_EQ(t.broadcasts(), 1u);
}

// A keychain and a browser opener that break down with an exception, as a
// library deep inside a worker might.
class ThrowingKeychain : public platform::FakeKeychain {
public:
    Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
        throw std::runtime_error("the keyring crashed");
    }
};

class ThrowingShell : public platform::FakeShell {
public:
    Status open_url(const std::string&) override { throw std::runtime_error("no browser at all"); }
};

// An exception at the top of a worker thread would end the program; each
// worker takes its own failure path instead.
TEST(AccountWorkers, AnExceptionTakesTheWorkersOwnFailurePath) {
    platform::FakePlatform fake;
    ThrowingShell shell;
    ThrowingKeychain keychain;
    // The App is built by hand so that the throwing shell and keychain take the place of the
    // fakes' own, while the screen and front app stay fake.
    App app(platform::Platform{shell, keychain, fake.screen, fake.front_app}, Settings{});
    Store store;
    store.history.push_back(Entry{1, "r1", "u", "i", 1, 1, 1, false});
    app.state = std::make_unique<AppState>(store);

    // Removing: as when the service cannot be reached; the entry stays.
    remove_capture_worker(app, "r1", 1);
    EXPECT_EQ(app.state->store.copy().history.size(), 1u);
    // The failure shows as a notice of kind "problem" with the STILL_ONLINE text, as when the
    // service is unreachable.
    EXPECT_EQ(app.state->notice.copy(), (Notice{"problem", std::string(STILL_ONLINE)}));
    EXPECT_EQ(shell.count_events("state-changed"), 1u);

    // The session check has nothing to report and leaves the account alone.
    check_session_worker(app);
    EXPECT_EQ(app.state->account_problem.copy(), std::nullopt);

    // Signing in: the failure becomes the account problem, and the flag drops.
    app.state->signing_in = true;
    // Port 0 and short callback times keep the attempt brief; the exception thrown by open_url
    // ends it.
    run_sign_in(app, 0, CallbackTimes{1'000ms, 10ms, 1'000ms});
    EXPECT_FALSE(app.state->signing_in.load());
    EXPECT_EQ(app.state->account_problem.copy(), "Sign-in failed: no browser at all");
    // Only the removal and the sign-in broadcast; the session check's exception path adds none,
    // unlike its normal run with an empty keychain.
    EXPECT_EQ(shell.count_events("state-changed"), 2u);
}

}  // namespace
}  // namespace ruvo
