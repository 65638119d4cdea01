/*
 * Table-driven tests of read_callback_request, parse_callback_target and the fixed reply pages.
 * Each request case gives raw request text and says whether it must count as the callback for
 * STATE. The outcome kind and text are compared only when both sides agree that it does. URL cases
 * give a request target and the path and query it must parse to, or no path when parsing must
 * fail. The reply test rebuilds the exact success page and checks the failure page's body and
 * length.
 */
#include <gtest/gtest.h>

#include "account/callback_server.h"
#include "account/callback_url.h"

namespace ruvo {
namespace {

// The wrong-state cases derive their states from this 64-character value by shifting or truncating
// it.
const std::string STATE = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// kind and text matter only when is_callback is true.
struct Case {
    std::string name;
    std::string request;
    bool is_callback;
    CallbackOutcome::Kind kind = CallbackOutcome::Kind::Failure;
    std::string text;
};

TEST(CallbackRequest, OnlyAGetOfSlashCallbackWithTheStateIsTheCallback) {
    // Shared query with the right state and the code "c0de".
    const std::string q = "?state=" + STATE + "&code=c0de";
    // As the cases show, the request line must be the first line and the method exactly "GET".
    // After dot segments are resolved and a backslash is read as a slash, the path must equal
    // "/callback" exactly. The first state parameter decides, even with its name percent-encoded.
    // error_description wins over error. An empty or missing code is a failure with fixed text.
    const std::vector<Case> cases = {
        {"plain", "GET /callback" + q + " HTTP/1.1\r\nHost: localhost\r\n\r\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"LF only", "GET /callback" + q + " HTTP/1.1\nHost: x\n\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"no line break", "GET /callback" + q + " HTTP/1.1", true, CallbackOutcome::Kind::Code, "c0de"},
        {"two words", "GET /callback" + q, true, CallbackOutcome::Kind::Code, "c0de"},
        {"runs of white space", "  GET \t /callback" + q + "\xC2\xA0HTTP/1.1\r\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"dot segments", "GET /x/../callback" + q + " HTTP/1.1\r\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"backslash", "GET \\callback" + q + " HTTP/1.1\r\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"fragment", "GET /callback" + q + "#frag HTTP/1.1\r\n", true, CallbackOutcome::Kind::Code, "c0de"},
        {"POST", "POST /callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"lower-case get", "get /callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"trailing slash", "GET /callback/" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"capital C", "GET /Callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"further segment", "GET /callback/x" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"other path", "GET /favicon.ico HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"wrong state", "GET /callback?state=" + STATE.substr(1) + "0&code=c HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"state prefix", "GET /callback?state=" + STATE.substr(0, 63) + "&code=c HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"no state", "GET /callback?code=c HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"no query", "GET /callback HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"state in the fragment", "GET /callback#?state=" + STATE + "&code=c HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"bad port", "GET :99999/callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"letters for a port", "GET :ab/callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"empty host after @", "GET @/callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"host ends in a bad number", "GET .1.x.300/callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"forbidden host character", "GET <x/callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"one word", "GET\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"nothing", "", false, CallbackOutcome::Kind::Failure, ""},
        {"request line on the second line", "\r\nGET /callback" + q + " HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"first state counts", "GET /callback?state=" + STATE + "&state=other&code=k HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Code, "k"},
        {"a later wrong duplicate of a right state does not matter",
         "GET /callback?code=k&state=" + STATE + "&state=x HTTP/1.1\r\n", true, CallbackOutcome::Kind::Code, "k"},
        {"first state wrong", "GET /callback?state=x&state=" + STATE + "&code=k HTTP/1.1\r\n", false, CallbackOutcome::Kind::Failure, ""},
        {"error_description over error",
         "GET /callback?state=" + STATE + "&error=access_denied&error_description=You+said+no%21&code=k HTTP/1.1\r\n",
         true, CallbackOutcome::Kind::Failure, "You said no!"},
        {"empty error_description", "GET /callback?state=" + STATE + "&error_description=&error=e HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Failure, ""},
        {"error alone", "GET /callback?state=" + STATE + "&error=access_denied&code=k HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Failure, "access_denied"},
        {"empty code", "GET /callback?state=" + STATE + "&code= HTTP/1.1\r\n", true, CallbackOutcome::Kind::Failure,
         "The sign-in page did not send a code. Please try again."},
        {"no code", "GET /callback?state=" + STATE + " HTTP/1.1\r\n", true, CallbackOutcome::Kind::Failure,
         "The sign-in page did not send a code. Please try again."},
        {"plus and percent in the code", "GET /callback?state=" + STATE + "&code=a+b%2Fc%e2%82%ac HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Code, "a b/c\xE2\x82\xAC"},
        {"percent-encoded state name", "GET /callback?%73tate=" + STATE + "&code=k HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Code, "k"},
        {"invalid UTF-8 is replaced", "GET /callback?state=" + STATE + "&code=%FF HTTP/1.1\r\n", true,
         CallbackOutcome::Kind::Code, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // STATE is passed as the state that the request must carry.
        const CallbackRequest got = read_callback_request(c.request, STATE);
        EXPECT_EQ(got.is_callback, c.is_callback) << c.name;
        // When either side says it is not a callback, the check above already reports any
        // mismatch, so the outcome is not compared.
        if (!c.is_callback || !got.is_callback) continue;
        EXPECT_EQ(got.outcome.kind, c.kind) << c.name;
        EXPECT_EQ(got.outcome.text, c.text) << c.name;
    }
}

TEST(CallbackUrl, ParsesTargetsAsAnHttpUrlBehindLocalhost) {
    // A missing path means the target must not parse. A missing query means there is no '?', while
    // "" means an empty query after one.
    struct UrlCase {
        std::string target;
        std::optional<std::string> path;  // none: does not parse
        std::optional<std::string> query;
    };
    const std::vector<UrlCase> cases = {
        {"/callback?a=1", "/callback", "a=1"},
        {"/callback?", "/callback", ""},
        {"/callback", "/callback", std::nullopt},
        {"?x", "/", "x"},
        {"", "/", std::nullopt},
        {"/a/./b/../c", "/a/c", std::nullopt},
        {"/a/%2e%2E/callback", "/callback", std::nullopt},
        {"/callback/.", "/callback/", std::nullopt},
        {"/../..", "/", std::nullopt},
        {"//callback", "//callback", std::nullopt},
        {"/call back", "/call%20back", std::nullopt},
        {":47821/callback?s", "/callback", "s"},
        {":/callback", "/callback", std::nullopt},
        {"@127.0.0.1/callback", "/callback", std::nullopt},
        {"@[::1]:80/callback", "/callback", std::nullopt},
        {".example/callback", "/callback", std::nullopt},
        {":65536/", std::nullopt, std::nullopt},
        {":-1/", std::nullopt, std::nullopt},
        {"@/x", std::nullopt, std::nullopt},
        {"@[::g]/x", std::nullopt, std::nullopt},
        {"%25/x", std::nullopt, std::nullopt},
        {".1/x", std::nullopt, std::nullopt},
        {"|/x", std::nullopt, std::nullopt},
        {"@0x7f.1/x", "/x", std::nullopt},
        {"@1.2.3.256/x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = parse_callback_target(c.target);
        // An ASSERT, not an EXPECT, because *c.path below would dereference an empty optional
        // after a mismatch.
        ASSERT_EQ(url.has_value(), c.path.has_value()) << c.target;
        if (!url) continue;
        EXPECT_EQ(url->path, *c.path) << c.target;
        EXPECT_EQ(url->query, c.query) << c.target;
    }
}

TEST(CallbackReplies, AreTheFixedBytes) {
    // The 404 reply is a fixed 64-byte string.
    EXPECT_EQ(NOT_FOUND_REPLY.size(), 64u);
    const std::string ok_body =
        "<!doctype html><meta charset=utf-8><title>Davodo Ruvo</title>"
        "<body style=\"font-family:system-ui;text-align:center;padding:4rem 1rem\">"
        "<h1>You're signed in</h1><p>You can close this tab and go back to Davodo Ruvo.</p>";
    // Content-Length is computed from ok_body.size(), so the header must match the body's byte
    // count exactly.
    EXPECT_EQ(callback_page_reply(true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(ok_body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + ok_body);
    const std::string failed_body =
        "<!doctype html><meta charset=utf-8><title>Davodo Ruvo</title>"
        "<body style=\"font-family:system-ui;text-align:center;padding:4rem 1rem\">"
        "<h1>Sign-in did not finish</h1><p>Go back to Davodo Ruvo and try again.</p>";
    // The failure page is checked only by its body suffix and its Content-Length header.
    EXPECT_TRUE(callback_page_reply(false).ends_with("\r\n\r\n" + failed_body));
    EXPECT_NE(callback_page_reply(false).find("Content-Length: " + std::to_string(failed_body.size()) + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace ruvo
