// The OAuth 2.0 sign-in service: the authorize page (authorization code
// with PKCE S256), the token endpoint (authorization_code, refresh_token
// with rotation) and revocation. Redirects go only to loopback addresses.
#include <cctype>
#include <map>

#include "encoding.h"
#include "service.h"

namespace devcloud {

using nlohmann::json;

namespace {

// An authorization code expires 600 seconds after it is issued.
constexpr std::int64_t kCodeLifetimeS = 600;
// This e-mail address is used when the request gives no login_hint.
constexpr const char* kDefaultEmail = "you@devcloud.test";

// An http:// address on this machine, without user info or fragment.
bool loopback_redirect(const std::string& uri) {
    const std::string scheme = "http://";
    if (uri.compare(0, scheme.size(), scheme) != 0 || uri.find('#') != std::string::npos) return false;
    std::string rest = uri.substr(scheme.size());
    std::string authority = rest.substr(0, rest.find_first_of("/?"));
    if (authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    // An IPv6 host keeps its brackets, so "[::1]:8080" gives "[::1]". If '[' has no matching ']',
    // find returns npos, npos + 1 wraps to 0, and the resulting empty host is refused.
    if (!host.empty() && host[0] == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest, the only form
// sha256_base64url() produces. A challenge of any other length could never match a verifier.
bool valid_challenge(const std::string& s) {
    if (s.size() != 43) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The verifier alphabet adds '.' and '~' to the base64url characters, and its length must be 43 to
// 128.
bool valid_verifier(const std::string& s) {
    if (s.size() < 43 || s.size() > 128) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

// Requires an '@' with something before and after it, at most 254 characters, and no whitespace,
// angle brackets or double quotes. The domain part is not checked further.
bool valid_email(const std::string& s) {
    auto at = s.find('@');
    return !s.empty() && s.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < s.size() &&
           s.find_first_of(" \t\r\n<>\"") == std::string::npos;
}

void redirect_with(httplib::Response& res, const std::string& redirect_uri,
                   std::vector<std::pair<std::string, std::string>> pairs, const std::string& state) {
    if (!state.empty()) pairs.emplace_back("state", state);
    res.status = 302;
    res.set_header("Location", redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") +
                                   form_encode(pairs));
    res.set_header("Cache-Control", "no-store");
}

// The title and text are escaped, so request values can be shown without being read as markup.
void plain_page(httplib::Response& res, int status, const std::string& title, const std::string& text) {
    res.status = status;
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
                        "</title></head><body><h1>" + html_escape(title) + "</h1><p>" + html_escape(text) +
                        "</p></body></html>",
                    "text/html; charset=utf-8");
}

// Parameters of the authorize request, from the query (GET) or the form (POST).
struct AuthorizeRequest {
    std::string response_type, client_id, redirect_uri, scope, state, code_challenge, code_challenge_method;
};

// One template serves both sources: authorize_page passes a query lookup and authorize_decision
// passes a lookup in the decoded form. A missing name gives an empty string in both.
template <class Get>
AuthorizeRequest read_authorize(Get get) {
    return {get("response_type"), get("client_id"), get("redirect_uri"), get("scope"),
            get("state"), get("code_challenge"), get("code_challenge_method")};
}

// Checks what can be answered with a redirect; false when it answered.
bool check_authorize(const AuthorizeRequest& a, httplib::Response& res) {
    // client_id and redirect_uri are checked first and answered with a page, because the redirect
    // address is not yet known to be loopback. Only after both pass are errors redirected back to
    // the client together with its state.
    if (a.client_id.empty()) {
        plain_page(res, 400, "Sign-in failed", "The request names no client_id.");
        return false;
    }
    if (!loopback_redirect(a.redirect_uri)) {
        plain_page(res, 400, "Sign-in failed", "The redirect_uri must be an http address on this computer.");
        return false;
    }
    if (a.response_type != "code") {
        redirect_with(res, a.redirect_uri,
                      {{"error", "unsupported_response_type"}, {"error_description", "Only response_type=code is supported."}},
                      a.state);
        return false;
    }
    // The challenge must be 43 base64url characters sent with method S256; a plain challenge or a
    // missing method is refused.
    if (a.code_challenge_method != "S256" || !valid_challenge(a.code_challenge)) {
        redirect_with(res, a.redirect_uri,
                      {{"error", "invalid_request"}, {"error_description", "PKCE with code_challenge_method S256 is required."}},
                      a.state);
        return false;
    }
    return true;
}

// Any decision other than "allow", including an empty one, denies. On allow, the stored code keeps
// the e-mail, client, redirect URI and challenge, which token() later compares with the exchange
// request.
void decide(Service& service, const AuthorizeRequest& a, const std::string& decision, const std::string& email,
            httplib::Response& res) {
    if (decision != "allow") {
        redirect_with(res, a.redirect_uri, {{"error", "access_denied"}, {"error_description", "The request was denied."}},
                      a.state);
        return;
    }
    // A bad e-mail address ends the flow with an error page, not with a redirect to the client.
    if (!valid_email(email)) return plain_page(res, 400, "Sign-in failed", "That is not an e-mail address.");
    std::string code = service.storage.put_code(
        AuthCode{email, a.client_id, a.redirect_uri, a.code_challenge, unix_now() + kCodeLifetimeS});
    redirect_with(res, a.redirect_uri, {{"code", code}}, a.state);
}

void authorize_page(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto a = read_authorize([&](const char* name) { return req.get_param_value(name); });
    if (!check_authorize(a, res)) return;
    // For scripted tests: decide without the page.
    if (req.has_param("devcloud_auto")) {
        std::string email = req.has_param("login_hint") ? req.get_param_value("login_hint") : kDefaultEmail;
        return decide(service, a, req.get_param_value("devcloud_auto"), email, res);
    }
    // Hidden fields carry every authorize parameter into the POST, where authorize_decision reads
    // and checks them again. Values are escaped so that a quote in state cannot break out of the
    // attribute.
    auto hidden = [](const char* name, const std::string& value) {
        return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + html_escape(value) + "\">";
    };
    std::string email = req.has_param("login_hint") ? req.get_param_value("login_hint") : kDefaultEmail;
    res.set_header("Cache-Control", "no-store");
    res.set_content(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in – Davodo Ruvo development cloud</title>"
        "<style>body{font:16px system-ui,sans-serif;max-width:28em;margin:4em auto}"
        "input[type=email]{width:100%;padding:.4em;margin:.5em 0 1em}button{padding:.5em 1.5em;margin-right:1em}"
        "</style></head><body><h1>Sign in</h1><p><b>" +
            html_escape(a.client_id) + "</b> asks to use your account (" + html_escape(a.scope) +
            ").</p><form method=\"post\" action=\"/oauth2/authorize\"><label>E-mail<br><input type=\"email\" "
            "name=\"email\" id=\"email\" value=\"" +
            html_escape(email) + "\" required></label>" + hidden("response_type", a.response_type) +
            hidden("client_id", a.client_id) + hidden("redirect_uri", a.redirect_uri) + hidden("scope", a.scope) +
            hidden("state", a.state) + hidden("code_challenge", a.code_challenge) +
            hidden("code_challenge_method", a.code_challenge_method) +
            "<button type=\"submit\" name=\"decision\" value=\"allow\" id=\"allow\">Allow</button>"
            "<button type=\"submit\" name=\"decision\" value=\"deny\" id=\"deny\" formnovalidate>Deny</button>"
            "</form></body></html>",
        "text/html; charset=utf-8");
}

// Returns the value stored under name in the decoded form, or an empty string when the name is
// absent. Callers therefore see a missing parameter and an empty one the same way.
std::string first(const std::multimap<std::string, std::string>& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// The form is checked again from scratch because its hidden fields come from the client and may
// differ from the GET that showed the page.
void authorize_decision(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto form = form_decode(req.body);
    auto a = read_authorize([&](const char* name) { return first(form, name); });
    if (!check_authorize(a, res)) return;
    decide(service, a, first(form, "decision"), first(form, "email"), res);
}

// Builds an unsigned token: the header's alg is "none" and the signature after the last '.' is
// empty. sub is the first 32 hex digits of the e-mail's SHA-256, so one address always gets the
// same subject. exp uses the access token's lifetime.
std::string id_token(const Service& service, const std::string& email, const std::string& client_id,
                     std::uint64_t lifetime) {
    const auto now = unix_now();
    json header = {{"alg", "none"}, {"typ", "JWT"}};
    json payload = {{"iss", service.base_url},
                    {"sub", sha256_hex(email).substr(0, 32)},
                    {"aud", client_id},
                    {"email", email},
                    {"email_verified", true},
                    {"iat", now},
                    {"exp", now + static_cast<std::int64_t>(lifetime)}};
    return base64url(header.dump()) + "." + base64url(payload.dump()) + ".";
}

// Each answer issues a new access and refresh token pair through storage. no-store and no-cache
// keep the tokens out of caches.
void token_answer(Service& service, httplib::Response& res, const std::string& email, const std::string& client_id) {
    IssuedTokens t = service.storage.issue_tokens(email, client_id);
    res.set_header("Cache-Control", "no-store");
    res.set_header("Pragma", "no-cache");
    send_json(res, 200,
              {{"access_token", t.access_token},
               {"token_type", "Bearer"},
               {"expires_in", t.expires_in},
               {"refresh_token", t.refresh_token},
               {"id_token", id_token(service, email, client_id, t.expires_in)},
               {"scope", "openid email"}});
}

bool form_request(const httplib::Request& req, httplib::Response& res) {
    const std::string type = req.get_header_value("Content-Type");
    // The 33 characters are exactly "application/x-www-form-urlencoded", so this prefix match also
    // accepts a type with parameters such as "; charset=UTF-8".
    if (type.compare(0, 33, "application/x-www-form-urlencoded") != 0) {
        send_error(res, 400, "invalid_request", "Expected an application/x-www-form-urlencoded body.");
        return false;
    }
    return true;
}

void token(Service& service, const httplib::Request& req, httplib::Response& res) {
    if (!form_request(req, res)) return;
    auto form = form_decode(req.body);
    const std::string client_id = first(form, "client_id");
    const std::string grant = first(form, "grant_type");
    // Every grant type needs a client_id, checked before the grant is looked at.
    if (client_id.empty()) return send_error(res, 401, "invalid_client", "client_id is required.");

    if (grant == "authorization_code") {
        const std::string code = first(form, "code");
        const std::string redirect_uri = first(form, "redirect_uri");
        const std::string verifier = first(form, "code_verifier");
        if (code.empty() || redirect_uri.empty() || verifier.empty())
            return send_error(res, 400, "invalid_request", "code, redirect_uri and code_verifier are required.");
        auto stored = service.storage.take_code(code);  // single use, even when the checks below fail
        if (!stored) return send_error(res, 400, "invalid_grant", "The code is unknown, used or expired.");
        // The code is already consumed at this point. The client, redirect URI and verifier must
        // each match what decide() stored; any mismatch fails with invalid_grant and the code is
        // gone anyway.
        if (stored->client_id != client_id) return send_error(res, 400, "invalid_grant", "The code was issued to another client.");
        if (stored->redirect_uri != redirect_uri)
            return send_error(res, 400, "invalid_grant", "redirect_uri differs from the authorize request.");
        // The verifier must be well formed, and its SHA-256 in base64url must equal the stored
        // challenge; both are 43-character strings compared as text.
        if (!valid_verifier(verifier) || sha256_base64url(verifier) != stored->code_challenge)
            return send_error(res, 400, "invalid_grant", "The code_verifier does not match the code_challenge.");
        return token_answer(service, res, stored->email, client_id);
    }
    if (grant == "refresh_token") {
        const std::string refresh = first(form, "refresh_token");
        if (refresh.empty()) return send_error(res, 400, "invalid_request", "refresh_token is required.");
        // An e-mail comes back only for a refresh token that storage accepts for this client_id.
        // token_answer then issues a new token pair.
        auto email = service.storage.take_refresh_token(refresh, client_id);
        if (!email) return send_error(res, 400, "invalid_grant", "The refresh token is unknown or revoked.");
        return token_answer(service, res, *email, client_id);
    }
    send_error(res, 400, "unsupported_grant_type", "grant_type must be authorization_code or refresh_token.");
}

void revoke(Service& service, const httplib::Request& req, httplib::Response& res) {
    if (!form_request(req, res)) return;
    auto form = form_decode(req.body);
    const std::string token_value = first(form, "token");
    if (token_value.empty()) return send_error(res, 400, "invalid_request", "token is required.");
    // client_id is passed as found, empty when absent.
    service.storage.revoke(token_value, first(form, "client_id"));
    res.status = 200;  // also for unknown tokens (RFC 7009)
}

}  // namespace

// The authorize address answers GET with the sign-in page and POST with the decision made on that
// page.
void add_oauth_routes(httplib::Server& server, Service& service) {
    server.Get("/oauth2/authorize", guarded(service, [&service](auto& req, auto& res) { authorize_page(service, req, res); }));
    server.Post("/oauth2/authorize",
                guarded(service, [&service](auto& req, auto& res) { authorize_decision(service, req, res); }));
    server.Post("/oauth2/token", guarded(service, [&service](auto& req, auto& res) { token(service, req, res); }));
    server.Post("/oauth2/revoke", guarded(service, [&service](auto& req, auto& res) { revoke(service, req, res); }));
}

}  // namespace devcloud
