// The agent's error texts, its own redirect loop and its time limit, against
// scripted servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>

#include "cloud/api_error.h"
#include "cloud/http_agent.h"
#include "raw_server.h"

namespace ruvo::cloud {
namespace {

using test::http_answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

// Builds a request with only the method and URL set.
HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.method = "GET";
    r.url = url;
    return r;
}

// Expects a failure and returns its text. On an unexpected success it records a failure and
// returns an empty string, so the caller's comparison fails too instead of reading error() from a
// success.
std::string failure_text(const HttpOutcome& outcome) {
    EXPECT_FALSE(outcome.ok());
    return outcome.ok() ? std::string() : outcome.error().text();
}

TEST(HttpErrorText, StatusAndTransportForms) {
    struct Case {
        HttpError error;
        std::string text;
    };
    // Each HttpError lists its kind, status, final URL, first URL, a context and a detail. The
    // text puts the final URL first and adds "(redirected from ...)" only when a first URL is
    // given. It names transport kinds in words and joins context and detail with ": ", leaving out
    // empty ones; Bad URL alone carries no address.
    const Case cases[] = {
        {{HttpErrorKind::Status, 500, "https://api.test/captures", "", "", ""}, "https://api.test/captures: status code 500"},
        {{HttpErrorKind::Status, 404, "https://b.test/x", "https://a.test/captures", "", ""},
         "https://b.test/x: status code 404 (redirected from https://a.test/captures)"},
        {{HttpErrorKind::BadUrl, 0, "", "", "failed to parse URL", "Bad scheme"}, "Bad URL: failed to parse URL: Bad scheme"},
        {{HttpErrorKind::UnknownScheme, 0, "ftp://a.test/", "", "unknown scheme 'ftp'", ""},
         "ftp://a.test/: Unknown Scheme: unknown scheme 'ftp'"},
        {{HttpErrorKind::DnsFailed, 0, "https://nowhere.test/", "", "", "Could not resolve host: nowhere.test"},
         "https://nowhere.test/: Dns Failed: Could not resolve host: nowhere.test"},
        {{HttpErrorKind::ConnectionFailed, 0, "http://127.0.0.1:9/", "", "Connect error", "refused"},
         "http://127.0.0.1:9/: Connection Failed: Connect error: refused"},
        {{HttpErrorKind::TooManyRedirects, 0, "http://a.test/6", "", "", ""}, "http://a.test/6: Too Many Redirects"},
        {{HttpErrorKind::BadStatus, 0, "http://a.test/", "", "", ""}, "http://a.test/: Bad Status"},
        {{HttpErrorKind::BadHeader, 0, "http://a.test/", "", "in a header", ""}, "http://a.test/: Bad Header: in a header"},
        {{HttpErrorKind::Io, 0, "http://a.test/", "", "", "Connection reset by peer"},
         "http://a.test/: Network Error: Connection reset by peer"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

// Only 401 and 403 count as unauthorized. Every other status, 407 and 429 included, keeps the
// plain status text, and the transport error here is not unauthorized.
TEST(ApiError, UnauthorizedOnlyFor401And403) {
    for (int status : {401, 403}) {
        ApiError e = api_error({HttpErrorKind::Status, status, "https://api.test/captures", "", "", ""});
        EXPECT_TRUE(e.is_unauthorized()) << status;
    }
    for (int status : {400, 404, 407, 429, 500}) {
        ApiError e = api_error({HttpErrorKind::Status, status, "https://api.test/captures", "", "", ""});
        EXPECT_FALSE(e.is_unauthorized()) << status;
        EXPECT_EQ(e.text, "https://api.test/captures: status code " + std::to_string(status));
    }
    ApiError transport = api_error({HttpErrorKind::Io, 0, "https://api.test/", "", "", "boom"});
    EXPECT_FALSE(transport.is_unauthorized());
    EXPECT_EQ(transport.text, "https://api.test/: Network Error: boom");
}

TEST(HttpAgent, StatusErrorsNameTheFinalAddressAndTheFirst) {
    // /start redirects to /gone, and every other path answers 500.
    RawServer server([&](const RawRequest& r, std::size_t) {
        if (r.target == "/start") return RawReply::send(http_answer(302, "Location: /gone\r\n"));
        return RawReply::send(http_answer(500, "", "{\"error\":\"x\"}"));
    });
    EXPECT_EQ(failure_text(HttpAgent().send(get(server.url("/plain")))), server.url("/plain") + ": status code 500");
    // After the redirect, the text leads with /gone, where the 500 came from, and names /start as
    // the first address.
    EXPECT_EQ(failure_text(HttpAgent().send(get(server.url("/start")))),
              server.url("/gone") + ": status code 500 (redirected from " + server.url("/start") + ")");
}

TEST(HttpAgent, SuccessIsAnyStatusBelow400) {
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target == "/created") return RawReply::send(http_answer(201, "", "made"));
        if (r.target == "/empty") return RawReply::send(http_answer(204));
        return RawReply::send(http_answer(304));  // a 3xx without Location is a final answer
    });
    // 201 and 204 both count as success, with their status and body passed through.
    auto created = HttpAgent().send(get(server.url("/created")));
    ASSERT_TRUE(created.ok()) << created.error().text();
    EXPECT_EQ(created->status, 201);
    EXPECT_EQ(created->body, "made");
    auto empty = HttpAgent().send(get(server.url("/empty")));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->status, 204);
    auto not_modified = HttpAgent().send(get(server.url("/nm")));
    ASSERT_TRUE(not_modified.ok());
    EXPECT_EQ(not_modified->status, 304);
}

TEST(HttpAgent, FollowsFiveRedirectsAndRefusesTheSixth) {
    // /hop/N redirects to /hop/N+1; the chain ends at /hop/{last} with 200.
    auto chain = [](int last) {
        return [last](const RawRequest& r, std::size_t) {
            // "/hop/" is five characters long, so substr(5) is the hop number.
            int n = std::stoi(r.target.substr(5));
            if (n == last) return RawReply::send(http_answer(200, "", "end"));
            return RawReply::send(http_answer(307, "Location: /hop/" + std::to_string(n + 1) + "\r\n"));
        };
    };
    RawServer five(chain(5));
    // Five 307s take /hop/0 to /hop/5; each redirect adds one history entry, and the final url is
    // the last hop.
    auto ok = HttpAgent().send(get(five.url("/hop/0")));
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    EXPECT_EQ(ok->body, "end");
    EXPECT_EQ(ok->url, five.url("/hop/5"));
    EXPECT_EQ(ok->history.size(), 5u);

    RawServer six(chain(6));
    // With six hops, /hop/5 answers a sixth redirect. The agent refuses it, names /hop/5 and never
    // asks for /hop/6, so the server sees six requests.
    auto refused = HttpAgent().send(get(six.url("/hop/0")));
    EXPECT_EQ(failure_text(refused), six.url("/hop/5") + ": Too Many Redirects");
    EXPECT_EQ(six.requests().size(), 6u);  // the sixth redirect is not followed
}

// Redirects as browsers follow them. Authorization stays within the origin
// (scheme, host and port) and is dropped for good once a redirect leaves it.
// 307/308 repeat the request with its body, to another origin too (an upload
// to a storage address that sends it to its regional host), except a body
// marked as staying in its origin (the token requests' secrets).
TEST(HttpAgent, RedirectsKeepAuthorizationAndBodiesAsBrowsersDo) {
    // The other server's handler needs origin's port, which is known only once origin exists,
    // after other is built, so it is filled in afterwards.
    std::atomic<int> origin_port{0};
    RawServer other([&](const RawRequest& r, std::size_t) {
        if (r.target == "/back")
            return RawReply::send(
                http_answer(307, "Location: http://127.0.0.1:" + std::to_string(origin_port.load()) + "/end\r\n"));
        return RawReply::send(http_answer(200, "", "other"));
    });
    RawServer origin([&](const RawRequest& r, std::size_t) {
        // /{status}/{where}: where is "same", "port" (another port) or "host" (localhost for 127.0.0.1),
        // "away-and-back" (to the other origin, which sends it back here).
        if (r.target == "/end") return RawReply::send(http_answer(200, "", "origin"));
        // For "/307/port", characters 1 to 3 give the status "307" and everything from character 5
        // on gives where, "port".
        const std::string status = r.target.substr(1, 3);
        const std::string where = r.target.substr(5);
        std::string location = "/end";
        if (where == "port") location = other.url("/end");
        if (where == "host") location = "http://localhost:" + std::to_string(other.port()) + "/end";
        if (where == "away-and-back") location = other.url("/back");
        return RawReply::send(http_answer(std::stoi(status), "Location: " + location + "\r\n"));
    });
    origin_port = origin.port();

    struct Case {
        std::string path;
        std::string method;
        bool with_body;
        bool body_stays;
        // What the last request saw; "refused" when the agent would not follow.
        std::string outcome;  // "followed" or "refused"
        std::string final_method;
        bool final_body;
        bool final_authorization;
    };
    // The last four rows show the method rules: 301 and 302 turn a POST into a GET without a body,
    // 303 does so for a PUT as well, and a 301 keeps a PUT and its body. A body_stays GET with no
    // body still crosses origins.
    const Case cases[] = {
        {"/302/same", "GET", false, false, "followed", "GET", false, true},
        {"/302/port", "GET", false, false, "followed", "GET", false, false},
        {"/302/host", "GET", false, false, "followed", "GET", false, false},
        {"/307/same", "POST", true, false, "followed", "POST", true, true},
        {"/308/same", "PUT", true, false, "followed", "PUT", true, true},
        {"/307/port", "POST", true, false, "followed", "POST", true, false},
        {"/308/host", "POST", true, false, "followed", "POST", true, false},
        {"/307/away-and-back", "POST", true, false, "followed", "POST", true, false},
        {"/307/same", "POST", true, true, "followed", "POST", true, true},
        {"/307/port", "POST", true, true, "refused", "", false, false},
        {"/308/host", "POST", true, true, "refused", "", false, false},
        {"/307/port", "GET", false, true, "followed", "GET", false, false},
        {"/301/same", "POST", true, false, "followed", "GET", false, true},
        {"/302/port", "POST", true, false, "followed", "GET", false, false},
        {"/303/same", "PUT", true, false, "followed", "GET", false, true},
        {"/301/same", "PUT", true, false, "followed", "PUT", true, true},
    };
    const std::string body = "{\"a\":1}";
    for (const auto& c : cases) {
        const std::string name = c.method + " " + c.path + (c.body_stays ? " (body stays)" : "");
        HttpRequest request;
        request.method = c.method;
        request.url = origin.url(c.path);
        // Every case starts with a token and, when with_body is set, a JSON body with its content
        // type.
        request.authorization = "Bearer secret";
        if (c.with_body) {
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = std::string_view(body);
        }
        request.body_stays_in_origin = c.body_stays;
        // Counting both servers before the send lets a refused case prove that only the first
        // request went out.
        const std::size_t seen_before = origin.requests().size() + other.requests().size();
        auto answer = HttpAgent(Millis(5000)).send(request);
        if (c.outcome == "refused") {
            const std::string text = failure_text(answer);
            // The refusal is reported as a Network Error under the first address.
            EXPECT_EQ(text.rfind(request.url + ": Network Error: refused to send the request's body on to another origin", 0), 0u)
                << name << ": " << text;
            EXPECT_EQ(origin.requests().size() + other.requests().size(), seen_before + 1) << name;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << name << ": " << answer.error().text();
        // The first request always carries what it was given.
        std::vector<RawRequest> all = origin.requests();
        const std::vector<RawRequest> elsewhere = other.requests();
        all.insert(all.end(), elsewhere.begin(), elsewhere.end());
        const auto first = std::find_if(all.begin(), all.end(), [&](const RawRequest& r) { return r.target == c.path; });
        ASSERT_NE(first, all.end()) << name;
        EXPECT_EQ(first->headers.at("authorization"), "Bearer secret") << name;
        // The last one: the newest request to /end on either server.
        const bool ended_here = answer->body == "origin";
        const RawRequest last = ended_here ? origin.requests().back() : other.requests().back();
        EXPECT_EQ(last.target, "/end") << name;
        EXPECT_EQ(last.method, c.final_method) << name;
        EXPECT_EQ(last.body, c.final_body ? body : "") << name;
        // A dropped body must take its content type with it.
        EXPECT_EQ(last.has("content-type"), c.final_body) << name;
        EXPECT_EQ(last.has("authorization"), c.final_authorization) << name;
        if (c.final_authorization) {
            EXPECT_EQ(last.headers.at("authorization"), "Bearer secret") << name;
        }
    }
}

TEST(HttpAgent, EveryRequestNamesTheProgram) {
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target == "/first") return RawReply::send(http_answer(302, "Location: /second\r\n"));
        return RawReply::send(http_answer(200, "", "ok"));
    });
    ASSERT_TRUE(HttpAgent().send(get(server.url("/first"))).ok());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both the first request and its redirect carry the same user-agent.
    for (const auto& r : seen) EXPECT_EQ(r.headers.at("user-agent"), user_agent()) << r.target;
    // The value has the form name/major.minor.patch (Linux).
    EXPECT_TRUE(std::regex_match(std::string(user_agent()), std::regex(R"(Davodo-Ruvo/\d+\.\d+\.\d+ \(Linux\))")))
        << user_agent();
}

TEST(SameOrigin, SchemeHostAndPortMustAllMatch) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Host names compare without case, and a default port written out (443 for https, 80 for http)
    // counts as the same origin. A scheme change is another origin even at the same port, and so
    // is a host that only begins with the origin's name.
    const Case cases[] = {
        {"https://api.test/captures", "https://api.test/other?x=1", true},
        {"https://api.test/a", "https://API.test:443/b", true},
        {"http://api.test/a", "http://api.test:80/b", true},
        {"https://api.test/a", "http://api.test/a", false},      // a downgrade
        {"https://api.test/a", "http://api.test:443/a", false},  // same port, still a downgrade
        {"https://api.test/a", "https://api.test:8443/a", false},
        {"https://api.test/a", "https://evil.test/a", false},
        {"https://api.test/a", "https://api.test.evil.test/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(HttpAgent, AnswersBeyondTheLimitFail) {
    // A body of exactly MAX_ANSWER_BYTES is accepted, and one byte more is not.
    const std::string limit_body(MAX_ANSWER_BYTES, 'x');
    RawServer server([&](const RawRequest& r, std::size_t) {
        if (r.target == "/at-limit") return RawReply::send(http_answer(200, "", limit_body));
        if (r.target == "/over-limit") return RawReply::send(http_answer(200, "", limit_body + "x"));
        if (r.target == "/endless") return RawReply::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // Every other path, /announced among them, announces a Content-Length far beyond the
        // limit.
        return RawReply::endless("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n");
    });
    auto at_limit = HttpAgent().send(get(server.url("/at-limit")));
    ASSERT_TRUE(at_limit.ok()) << at_limit.error().text();
    EXPECT_EQ(at_limit->body.size(), MAX_ANSWER_BYTES);

    // A short overall limit, so that an agent which keeps reading fails the test quickly.
    for (const std::string path : {"/over-limit", "/endless", "/announced"}) {
        const std::string text = failure_text(HttpAgent(Millis(5000)).send(get(server.url(path))));
        // All three fail with the same text whether the excess is sent, unbounded or only
        // announced; 1048576 is 1024 × 1024.
        EXPECT_EQ(text, server.url(path) + ": Network Error: the answer is larger than 1048576 bytes") << path;
    }

    // A request may allow more, as the account's watermark does.
    HttpRequest larger = get(server.url("/over-limit"));
    // Raising max_answer per request lets the body that is one byte over through, so
    // MAX_WATERMARK_ANSWER_BYTES is above MAX_ANSWER_BYTES.
    larger.max_answer = MAX_WATERMARK_ANSWER_BYTES;
    auto allowed = HttpAgent().send(larger);
    ASSERT_TRUE(allowed.ok()) << allowed.error().text();
    EXPECT_EQ(allowed->body.size(), MAX_ANSWER_BYTES + 1);
}

TEST(HttpAgent, SeeOtherTurnsAPostIntoAGetWithoutBody) {
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target == "/form") return RawReply::send(http_answer(303, "Location: /result\r\n"));
        return RawReply::send(http_answer(200, "", "done"));
    });
    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/form");
    std::string body = "a=1";
    post.body = std::string_view(body);
    ASSERT_TRUE(HttpAgent().send(post).ok());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "a=1");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].body, "");
    // The redirected GET carries no content-length header at all, not a zero one.
    EXPECT_FALSE(seen[1].has("content-length"));
}

TEST(HttpAgent, TransportFailureKinds) {
    // closed_port gives a port where nothing listens, so the connect is refused.
    const std::string refused_url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/captures";
    EXPECT_EQ(failure_text(HttpAgent().send(get(refused_url))).rfind(refused_url + ": Connection Failed", 0), 0u);

    EXPECT_EQ(failure_text(HttpAgent().send(get("not an address"))).rfind("Bad URL", 0), 0u);
    EXPECT_EQ(failure_text(HttpAgent().send(get("ftp://127.0.0.1/file"))), "ftp://127.0.0.1/file: Unknown Scheme: unknown scheme 'ftp'");

    RawServer broken([](const RawRequest& r, std::size_t) {
        // The status line has its parts swapped, so it cannot be parsed.
        if (r.target == "/status") return RawReply::send("HTTP/1.1 OK 200\r\nContent-Length: 0\r\n\r\n");
        // Having no status line at all is also Bad Status, not Bad Header.
        if (r.target == "/garbage") return RawReply::send("hello there\r\n\r\n");
        // A Content-Length that is not a number is a header error.
        if (r.target == "/header") return RawReply::send("HTTP/1.1 200 OK\r\nContent-Length: zero\r\n\r\n");
        // Closing without any answer is reported as a Network Error.
        return RawReply::close();
    });
    EXPECT_EQ(failure_text(HttpAgent().send(get(broken.url("/status")))).rfind(broken.url("/status") + ": Bad Status", 0), 0u);
    EXPECT_EQ(failure_text(HttpAgent().send(get(broken.url("/garbage")))).rfind(broken.url("/garbage") + ": Bad Status", 0), 0u);
    EXPECT_EQ(failure_text(HttpAgent().send(get(broken.url("/header")))).rfind(broken.url("/header") + ": Bad Header", 0), 0u);
    EXPECT_EQ(failure_text(HttpAgent().send(get(broken.url("/hangup")))).rfind(broken.url("/hangup") + ": Network Error", 0), 0u);
}

TEST(HttpAgent, OverallTimeLimitEndsASilentAnswer) {
    RawServer silent([](const RawRequest&, std::size_t) { return RawReply::silent(); });
    // The agent allows 300 ms against a server that never answers, and the text gives "timed out"
    // right after the address.
    HttpAgent agent(Millis(300));
    std::string text = failure_text(agent.send(get(silent.url("/slow"))));
    EXPECT_EQ(text.rfind(silent.url("/slow") + ": Network Error: timed out", 0), 0u) << text;
}

TEST(HttpAgent, TheTimeLimitCoversTheWholeRedirectChain) {
    // Each hop answers at once but the last one is silent: the limit counts
    // from the first request, not per hop.
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target == "/a") return RawReply::send(http_answer(302, "Location: /b\r\n"));
        return RawReply::silent();
    });
    std::string text = failure_text(HttpAgent(Millis(300)).send(get(server.url("/a"))));
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
}

TEST(HttpAgent, IgnoresProxiesFromTheEnvironment) {
    RawServer server([](const RawRequest&, std::size_t) { return RawReply::send(http_answer(200, "", "direct")); });
    // Every proxy variable points at a port where nothing listens, so going through one would
    // fail, and a direct answer shows they were ignored.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(test::closed_port());
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("HTTP_PROXY", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    auto answer = HttpAgent().send(get(server.url("/")));
    // The variables are removed before the asserts, so a failing assert cannot leave them set for
    // later tests.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->body, "direct");
}

TEST(HttpAgent, SendsBodiesWithTheirLengthAndNoExpect) {
    RawServer server([](const RawRequest&, std::size_t) { return RawReply::send(http_answer(200)); });
    HttpRequest put;
    put.method = "PUT";
    put.url = server.url("/watermark");
    put.headers.emplace_back("Content-Type", "application/json");
    std::string body(5000, 'x');  // large enough that a client might ask for 100-continue
    put.body = std::string_view(body);
    ASSERT_TRUE(HttpAgent().send(put).ok());
    HttpRequest del;
    del.method = "DELETE";
    del.url = server.url("/captures/1");
    ASSERT_TRUE(HttpAgent().send(del).ok());

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "PUT");
    // The body goes out with its exact length, not chunked, and without asking for 100-continue.
    EXPECT_EQ(seen[0].headers["content-length"], "5000");
    EXPECT_FALSE(seen[0].has("expect"));
    EXPECT_FALSE(seen[0].has("transfer-encoding"));
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[1].method, "DELETE");
    // A DELETE with no body sends neither a length nor a type.
    EXPECT_FALSE(seen[1].has("content-length"));
    EXPECT_FALSE(seen[1].has("content-type"));
}

// An upload's body goes out in pieces (form head, file, form tail) straight
// from where they lie: the server gets them joined, with the whole length, and
// a 307 sends them all again from the start.
TEST(HttpAgent, SendsABodyInPiecesWholeAndAgainAfterA307) {
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target == "/upload") return RawReply::send(http_answer(307, "Location: /moved\r\n"));
        return RawReply::send(http_answer(200));
    });
    const std::string head = "--b\r\n\r\n", tail = "\r\n--b--\r\n";
    // The file is 3 MiB plus 17 bytes, and the i*7 + i/4096 pattern shifts every 4096 bytes, so a
    // repeated or misplaced block would change the joined body.
    std::string file(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 4096);
    struct Case {
        const char* method;
        const char* path;
        std::size_t requests;
    };
    // A direct POST or PUT takes one request, while the 307 on /upload makes two, each carrying
    // the whole body.
    for (const Case& c : {Case{"POST", "/direct", 1}, Case{"POST", "/upload", 2}, Case{"PUT", "/direct", 1}}) {
        HttpRequest request;
        request.method = c.method;
        request.url = server.url(c.path);
        request.body = RequestBody(head, file, tail);
        const std::size_t before = server.requests().size();
        ASSERT_TRUE(HttpAgent().send(request).ok()) << c.method << c.path;
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), before + c.requests) << c.method << c.path;
        for (std::size_t i = before; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].method, c.method) << c.path;
            // 7 + 3145745 + 9 = 3145761 bytes, the sum of the three pieces.
            EXPECT_EQ(seen[i].headers["content-length"], std::to_string(head.size() + file.size() + tail.size()));
            EXPECT_FALSE(seen[i].has("expect"));
            EXPECT_FALSE(seen[i].has("transfer-encoding"));
            // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print two 3 MiB bodies.
            EXPECT_TRUE(seen[i].body == head + file + tail) << c.method << c.path << " request " << i;
        }
    }
}

}  // namespace
}  // namespace ruvo::cloud
