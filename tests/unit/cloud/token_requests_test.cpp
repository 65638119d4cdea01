// The token requests: their bodies on the wire, and the sign-in flow against
// the development cloud (PKCE, rotation, revocation, rejections).
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <memory>

#include "cloud/api_error.h"
#include "cloud/token_requests.h"
#include "support/devcloud_process.h"
#include "raw_server.h"

namespace ruvo::cloud {
namespace {

using nlohmann::json;
using test::http_answer;
using test::RawReply;
using test::RawRequest;
using test::RawServer;

// Includes a refresh token and an unused token_type, so both the token and the skipping are
// exercised.
const std::string kTokensJson =
    R"({"access_token":"at","id_token":"h.p.","refresh_token":"rt","expires_in":3600,"token_type":"Bearer"})";

// server.url("") has no trailing slash, so the service appends the /oauth2/... path itself. In the
// bodies, "ruvo app" becomes ruvo+app, "v/1" becomes v%2F1, "r+t" becomes r%2Bt and "r t" becomes
// r+t.
TEST(TokenRequestBodies, AreFormEncodedInOrderWithTheClientIdFirst) {
    RawServer server([](const RawRequest&, std::size_t) { return RawReply::send(http_answer(200, "", kTokensJson)); });
    SignInService service{server.url(""), "ruvo app", "http://localhost:47821/callback"};

    auto exchanged = exchange_code(service, "a code", "v/1");
    ASSERT_TRUE(exchanged.ok()) << exchanged.error().text;
    EXPECT_EQ(exchanged->refresh_token, std::optional<std::string>("rt"));
    ASSERT_TRUE(refresh_tokens(service, "r+t").ok());
    revoke_session(service, "r t");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/oauth2/token");
    EXPECT_EQ(seen[0].body,
              "client_id=ruvo+app&grant_type=authorization_code&code=a+code"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A47821%2Fcallback&code_verifier=v%2F1");
    EXPECT_EQ(seen[1].body, "client_id=ruvo+app&grant_type=refresh_token&refresh_token=r%2Bt");
    EXPECT_EQ(seen[2].target, "/oauth2/revoke");
    EXPECT_EQ(seen[2].body, "client_id=ruvo+app&token=r+t");
    for (const auto& r : seen) {
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.headers.at("content-length"), std::to_string(r.body.size()));
        // The client is identified only by client_id in the form, never by a header.
        EXPECT_FALSE(r.has("authorization"));
    }
}

// The service's base URL carries a prefix, so the token request arrives as, for example,
// "/400/oauth2/token", and the script decides by that prefix.
TEST(TokenRequestOutcomes, ByStatusAndAnswer) {
    RawServer server([](const RawRequest& r, std::size_t) {
        if (r.target.find("/400") == 0) return RawReply::send(http_answer(400, "", R"({"error":"invalid_grant"})"));
        if (r.target.find("/401") == 0) return RawReply::send(http_answer(401));
        if (r.target.find("/403") == 0) return RawReply::send(http_answer(403));
        if (r.target.find("/moved") == 0) return RawReply::send(http_answer(302, "Location: /500/oauth2/token\r\n"));
        if (r.target.find("/500") == 0) return RawReply::send(http_answer(500));
        if (r.target.find("/silent") == 0) return RawReply::silent();
        return RawReply::send(http_answer(200, "", R"({"access_token":"a","expires_in":"soon"})"));
    });
    auto at = [&](const std::string& prefix) { return SignInService{server.url(prefix), "app", "http://localhost:47821/callback"}; };

    for (const char* prefix : {"/400", "/401"}) {
        auto t = refresh_tokens(at(prefix), "rt");
        ASSERT_FALSE(t.ok());
        EXPECT_TRUE(t.error().is_rejected()) << prefix;
    }
    struct Case {
        std::string prefix;
        std::string text;
    };
    // The 302 is followed to /500, and the text names both URLs. /bad falls to the 200 answer, and
    // column 39 is the closing quote of "soon"; its missing id_token is never reached.
    const Case failures[] = {
        {"/403", server.url("/403/oauth2/token") + ": status code 403"},
        {"/500", server.url("/500/oauth2/token") + ": status code 500"},
        {"/moved", server.url("/500/oauth2/token") + ": status code 500 (redirected from " + server.url("/moved/oauth2/token") + ")"},
        {"/bad", "Failed to read JSON: invalid type: string \"soon\", expected u64 at line 1 column 39"},
    };
    for (const auto& c : failures) {
        auto t = refresh_tokens(at(c.prefix), "rt");
        ASSERT_FALSE(t.ok()) << c.prefix;
        EXPECT_FALSE(t.error().is_rejected()) << c.prefix;
        EXPECT_EQ(t.error().text, c.text);
    }

    // The silent server never answers, so only the 300 ms request limit ends the wait. A timeout
    // is a failure, not a rejection.
    Limits quick;
    quick.request = Millis(300);
    auto slow = exchange_code(at("/silent"), "c", "v", quick);
    ASSERT_FALSE(slow.ok());
    EXPECT_FALSE(slow.error().is_rejected());
    EXPECT_NE(slow.error().text.find("timed out"), std::string::npos) << slow.error().text;

    // A revocation that cannot reach anybody just ends.
    revoke_session(SignInService{"http://127.0.0.1:" + std::to_string(test::closed_port()), "app", ""}, "rt");
}

// The forms carry a code, a verifier or a refresh token: a 307/308 may take
// them within the sign-in service's origin, never to another one.
TEST(TokenRequestRedirects, TheFormNeverLeavesTheServicesOrigin) {
    // Declared before service_host, so it is destroyed after it. service_host's script refers to
    // it and stops first.
    RawServer elsewhere([](const RawRequest&, std::size_t) { return RawReply::send(http_answer(200, "", kTokensJson)); });
    RawServer service_host([&](const RawRequest& r, std::size_t) {
        if (r.target.find("/here/") == 0) return RawReply::send(http_answer(200, "", kTokensJson));
        // For example, /same/oauth2/token goes to /here/same/oauth2/token on the same host and
        // port.
        if (r.target.find("/same/") == 0) return RawReply::send(http_answer(307, "Location: /here" + r.target + "\r\n"));
        // Every other path is sent with a 308 to elsewhere, whose different port makes it another
        // origin.
        return RawReply::send(http_answer(308, "Location: " + elsewhere.url(r.target) + "\r\n"));
    });
    const SignInService same{service_host.url("/same"), "app", "http://localhost:47821/callback"};
    const SignInService away{service_host.url("/away"), "app", "http://localhost:47821/callback"};

    auto within = refresh_tokens(same, "rt");
    ASSERT_TRUE(within.ok()) << within.error().text;
    // The last request is the redirected one, and its body arrived intact.
    EXPECT_EQ(service_host.requests().back().body, "client_id=app&grant_type=refresh_token&refresh_token=rt");

    auto refreshed = refresh_tokens(away, "rt");
    ASSERT_FALSE(refreshed.ok());
    EXPECT_FALSE(refreshed.error().is_rejected());
    EXPECT_NE(refreshed.error().text.find("refused to send the request's body on to another origin"), std::string::npos)
        << refreshed.error().text;
    auto exchanged = exchange_code(away, "code", "verifier");
    ASSERT_FALSE(exchanged.ok());
    revoke_session(away, "rt");
    // No request at all reached the other origin, not even from the exchange or the revocation.
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Base64url without padding. For a 32-byte digest, ten full groups give 40 characters, and the
// last 2 bytes add 3 more (at i = 30, i + 2 < 32 fails), for 43 in all.
std::string base64url(const unsigned char* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        unsigned v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (i + 1 < size) out += alphabet[v >> 6 & 63];
        if (i + 2 < size) out += alphabet[v & 63];
    }
    return out;
}

// The S256 code challenge: base64url of the verifier's SHA-256 digest.
std::string challenge_of(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(digest, sizeof digest);
}

// Decodes the segment between the first and second dots. Each character adds 6 bits and a byte is
// emitted once 8 have built up; fewer than 8 leftover bits are dropped, as unpadded base64url
// needs.
json jwt_payload(const std::string& jwt) {
    std::string piece = jwt.substr(jwt.find('.') + 1);
    piece = piece.substr(0, piece.find('.'));
    std::string bytes;
    unsigned bits = 0, acc = 0;
    for (char c : piece) {
        acc = acc << 6 | static_cast<unsigned>(std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_").find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    return json::parse(bytes);
}

// The sign-in service of devcloud, with a scripted loopback callback that
// the authorize step redirects to.
class SignIn : public ::testing::Test {
protected:
    // One devcloud process serves the whole suite, and reset() after each test clears its state
    // between tests.
    static void SetUpTestSuite() { cloud_ = std::make_unique<test::DevcloudProcess>(); }
    static void TearDownTestSuite() { cloud_.reset(); }
    void TearDown() override { cloud_->reset(); }

    // callback_ is declared before service_, so it already exists when service_ takes its URL.
    SignIn()
        : callback_([](const RawRequest&, std::size_t) { return RawReply::send(http_answer(200, "", "signed in")); }),
          service_{cloud_->base_url(), "davodo-ruvo-desktop", callback_.url("/callback")} {}

    // The browser step, decided without a page: answers the code the
    // service sent to the callback.
    std::string authorize(const std::string& verifier, const std::string& email) {
        // Counting first identifies the one callback request this call causes.
        const std::size_t before = callback_.requests().size();
        HttpRequest r;
        r.method = "GET";
        r.url = service_.base_url + "/oauth2/authorize?" +
                form_urlencode({{"response_type", "code"},
                                {"client_id", service_.client_id},
                                {"redirect_uri", service_.redirect_uri},
                                {"scope", "openid email"},
                                {"state", "st4te"},
                                {"code_challenge", challenge_of(verifier)},
                                {"code_challenge_method", "S256"},
                                {"login_hint", email},
                                {"devcloud_auto", "allow"}});
        // The agent follows the service's redirect to callback_, which logs the request carrying
        // the code. An empty result means no such single request, or no code in it.
        auto answer = HttpAgent().send(r);
        EXPECT_TRUE(answer.ok()) << answer.error().text();
        auto seen = callback_.requests();
        if (seen.size() != before + 1) return {};
        const std::string& target = seen.back().target;
        EXPECT_NE(target.find("state=st4te"), std::string::npos) << target;
        std::size_t at = target.find("code=");
        if (at == std::string::npos) return {};
        std::string code = target.substr(at + 5);
        return code.substr(0, code.find('&'));
    }

    static inline std::unique_ptr<test::DevcloudProcess> cloud_;
    RawServer callback_;
    SignInService service_;
};

// 64 characters, within the 43 to 128 that PKCE allows for a verifier.
const std::string kVerifier = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST_F(SignIn, ExchangesTheCodeWithItsVerifier) {
    std::string code = authorize(kVerifier, "pkce@devcloud.test");
    ASSERT_FALSE(code.empty());
    auto tokens = exchange_code(service_, code, kVerifier);
    ASSERT_TRUE(tokens.ok()) << tokens.error().text;
    EXPECT_TRUE(tokens->refresh_token.has_value());
    // The id token's email claim shows the code was issued for the login_hint passed to authorize.
    EXPECT_EQ(tokens->expires_in, 3600u);
    EXPECT_EQ(jwt_payload(tokens->id_token)["email"], "pkce@devcloud.test");

    // The access token opens the capture API.
    auto watermark = api_request({"GET", cloud_->base_url() + "/watermark", tokens->access_token, std::nullopt});
    EXPECT_TRUE(watermark.ok()) << watermark.error().text;

    // A code is good once.
    auto again = exchange_code(service_, code, kVerifier);
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().is_rejected());
}

TEST_F(SignIn, RejectsAWrongVerifierOrAnotherRedirect) {
    std::string code = authorize(kVerifier, "pkce@devcloud.test");
    ASSERT_FALSE(code.empty());
    auto wrong = exchange_code(service_, code, std::string(64, 'f'));
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().is_rejected());

    // A fresh code is needed, presumably because the first one may no longer be usable after the
    // failed exchange. With redirect_uri changed, it must be refused even with the right verifier.
    std::string second = authorize(kVerifier, "pkce@devcloud.test");
    SignInService elsewhere = service_;
    elsewhere.redirect_uri = "http://localhost:1/other";
    auto moved = exchange_code(elsewhere, second, kVerifier);
    ASSERT_FALSE(moved.ok());
    EXPECT_TRUE(moved.error().is_rejected());
}

TEST_F(SignIn, RefreshRotatesTheRefreshToken) {
    // The suite's devcloud process hands out a session for this email, and only its refresh token
    // is taken.
    std::string first = cloud_->session("rotate@devcloud.test")["refresh_token"];
    auto renewed = refresh_tokens(service_, first);
    ASSERT_TRUE(renewed.ok()) << renewed.error().text;
    ASSERT_TRUE(renewed->refresh_token.has_value());
    EXPECT_NE(*renewed->refresh_token, first);
    EXPECT_EQ(jwt_payload(renewed->id_token)["email"], "rotate@devcloud.test");

    // The first token was rotated out, so using it again is a rejection.
    auto replayed = refresh_tokens(service_, first);
    ASSERT_FALSE(replayed.ok());
    EXPECT_TRUE(replayed.error().is_rejected());

    auto next = refresh_tokens(service_, *renewed->refresh_token);
    EXPECT_TRUE(next.ok()) << next.error().text;
}

TEST_F(SignIn, ARevokedSessionIsRejected) {
    std::string token = cloud_->session("revoke@devcloud.test")["refresh_token"];
    revoke_session(service_, token);
    auto after = refresh_tokens(service_, token);
    ASSERT_FALSE(after.ok());
    EXPECT_TRUE(after.error().is_rejected());
}

TEST_F(SignIn, OnlyStatus400And401AreRejections) {
    SignInService anonymous = service_;
    // The empty client id brings the 401 that counts as a rejection.
    anonymous.client_id = "";  // devcloud answers 401 invalid_client
    auto unknown_client = refresh_tokens(anonymous, "whatever");
    ASSERT_FALSE(unknown_client.ok());
    EXPECT_TRUE(unknown_client.error().is_rejected());

    std::string token = cloud_->session("status@devcloud.test")["refresh_token"];
    // The injected 403 is answered for the next token POST, so it is a failure with the status
    // text, not a rejection.
    cloud_->fail({{"method", "POST"}, {"path", "/oauth2/token"}, {"status", 403}});
    auto forbidden = refresh_tokens(service_, token);
    ASSERT_FALSE(forbidden.ok());
    EXPECT_FALSE(forbidden.error().is_rejected());
    EXPECT_EQ(forbidden.error().text, cloud_->base_url() + "/oauth2/token: status code 403");

    // The failure answered before the service looked: the token still works.
    EXPECT_TRUE(refresh_tokens(service_, token).ok());
}

}  // namespace
}  // namespace ruvo::cloud
