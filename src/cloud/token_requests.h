#pragma once
// The program's requests to the OAuth 2.0 sign-in service after the browser
// step: code exchange (with the PKCE verifier), refresh, revocation. A
// public client: it names itself by its client id alone.
#include <string>
#include <string_view>

#include "cloud/form_encoding.h"
#include "cloud/limits.h"
#include "cloud/outcome.h"
#include "cloud/tokens.h"

namespace ruvo::cloud {

struct SignInService {
    std::string base_url;      // origin, no trailing slash; "/oauth2/token" etc. are appended
    std::string client_id;
    std::string redirect_uri;  // the same value as in the authorize request
};

// POST {base_url}/oauth2/token with the form ("client_id", client id)
// followed by `pairs`. 400 and 401 give Rejected; anything else that fails
// gives Failed with the HTTP client's or the reader's text, and with the new
// refresh token when a successful answer that cannot be read still names one.
// The form never follows a redirect to another origin.
Outcome<Tokens, TokenError> request_tokens(const SignInService& service, const FormPairs& pairs,
                                           const Limits& limits = {}, IdToken id_token = IdToken::Required);

// grant_type=authorization_code, code, redirect_uri, code_verifier.
Outcome<Tokens, TokenError> exchange_code(const SignInService& service, std::string_view code,
                                          std::string_view verifier, const Limits& limits = {});

// grant_type=refresh_token, refresh_token. The answer may leave out the id token.
Outcome<Tokens, TokenError> refresh_tokens(const SignInService& service, std::string_view refresh_token,
                                           const Limits& limits = {});

// POST {base_url}/oauth2/revoke with client_id and token. Whatever happens
// is dropped; the token is discarded.
void revoke_session(const SignInService& service, std::string refresh_token, const Limits& limits = {});

}  // namespace ruvo::cloud
