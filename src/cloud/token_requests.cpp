/*
 * Builds the form POSTs sent to the sign-in service and maps their outcomes. form_post sets the
 * method, the URL, the form media type and a body bound to the origin. request_tokens puts
 * client_id first, sends through a fresh agent built from limits, and turns HTTP and reading
 * failures into TokenError. exchange_code and refresh_tokens only choose the pairs. revoke_session
 * sends without reading the answer.
 */
#include "cloud/token_requests.h"

#include "cloud/http_agent.h"

namespace ruvo::cloud {

namespace {

HttpRequest form_post(std::string url, const std::string& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Only a view is kept, so the caller's string must outlive send(); the const locals in
    // request_tokens and revoke_session do.
    request.body = std::string_view(body);
    // The body carries a code, a verifier or a refresh token: it goes to the
    // sign-in service's own origin and nowhere else.
    request.body_stays_in_origin = true;
    return request;
}

}  // namespace

Outcome<Tokens, TokenError> request_tokens(const SignInService& service, const FormPairs& pairs,
                                           const Limits& limits, IdToken id_token) {
    FormPairs form;
    form.reserve(pairs.size() + 1);
    form.emplace_back("client_id", service.client_id);
    form.insert(form.end(), pairs.begin(), pairs.end());
    // For exchange_code the form is client_id, grant_type, code, redirect_uri, code_verifier, in
    // that order.
    const std::string body = form_urlencode(form);

    auto answer = http_agent(limits).send(form_post(service.base_url + "/oauth2/token", body));
    if (!answer) {
        const HttpError& e = answer.error();
        // A 400 or 401 from the token endpoint gives Rejected. Every other status or transport
        // failure gives Failed with the agent's text.
        if (e.kind == HttpErrorKind::Status && (e.status == 400 || e.status == 401)) return TokenError::rejected();
        return TokenError::failed(e.text());
    }
    auto tokens = read_tokens(answer->body, id_token);
    // Here the answer was a success but could not be read; any refresh token still found in it is
    // passed on with the failure.
    if (!tokens) return TokenError::failed("Failed to read JSON: " + tokens.error(), refresh_token_in(answer->body));
    return std::move(tokens).value();
}

Outcome<Tokens, TokenError> exchange_code(const SignInService& service, std::string_view code,
                                          std::string_view verifier, const Limits& limits) {
    return request_tokens(service,
                          {{"grant_type", "authorization_code"},
                           {"code", std::string(code)},
                           {"redirect_uri", service.redirect_uri},
                           {"code_verifier", std::string(verifier)}},
                          limits);
}

Outcome<Tokens, TokenError> refresh_tokens(const SignInService& service, std::string_view refresh_token,
                                           const Limits& limits) {
    return request_tokens(service, {{"grant_type", "refresh_token"}, {"refresh_token", std::string(refresh_token)}},
                          limits, IdToken::Optional);
}

void revoke_session(const SignInService& service, std::string refresh_token, const Limits& limits) {
    std::string body = form_urlencode({{"client_id", service.client_id}, {"token", std::move(refresh_token)}});
    HttpRequest request = form_post(service.base_url + "/oauth2/revoke", body);
    request.read_body = false;
    (void)http_agent(limits).send(request);  // the outcome does not matter to anyone
}

}  // namespace ruvo::cloud
