#pragma once
// The values of one browser sign-in (OAuth 2.0 with PKCE, S256).
#include <string>
#include <string_view>

#include "cloud/form_encoding.h"

namespace ruvo {

// 64 lower-case hex digits: two random version-4 UUIDs without hyphens. Used
// for both the code verifier and the state, made independently.
std::string random_sign_in_value();

// SHA-256 of the verifier, URL-safe base64 without padding (43 characters).
std::string code_challenge(std::string_view verifier);

struct AuthorizeRequest {
    std::string sign_in_base_url;
    std::string client_id;
    std::string redirect_uri;
    std::string state;
    std::string challenge;
};

// "{base}/oauth2/authorize?response_type=code&client_id=...&redirect_uri=...
// &scope=openid+email&state=...&code_challenge=...&code_challenge_method=S256"
std::string authorize_url(const AuthorizeRequest& request);

}  // namespace ruvo
