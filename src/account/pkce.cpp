/*
 * Builds the values of a browser sign-in: random hex text used for the verifier and the state, the
 * S256 code challenge, and the authorize URL with its form-encoded query.
 */
#include "account/pkce.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <cstdio>

#include "support/base64.h"
#include "support/uuid.h"

namespace ruvo {

namespace {

std::string hex_uuid() {
    std::string text = uuid_v4();
    // A UUID without its hyphens leaves 32 hex digits, so two of them give 64.
    std::erase(text, '-');
    return text;
}

}  // namespace

std::string random_sign_in_value() { return hex_uuid() + hex_uuid(); }

std::string code_challenge(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; any other result aborts the process instead of returning a
    // challenge.
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        // SHA-256 is built into every OpenSSL; failing here is a broken installation.
        std::fputs("SHA-256 is not available\n", stderr);
        std::abort();
    }
    // A SHA-256 digest is 32 bytes, which encodes to 43 unpadded base64 characters.
    return base64::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length),
                          base64::Alphabet::UrlSafe, false);
}

std::string authorize_url(const AuthorizeRequest& request) {
    const cloud::FormPairs pairs = {
        {"response_type", "code"},
        {"client_id", request.client_id},
        {"redirect_uri", request.redirect_uri},
        {"scope", "openid email"},
        {"state", request.state},
        {"code_challenge", request.challenge},
        {"code_challenge_method", "S256"},
    };
    std::string url = request.sign_in_base_url + "/oauth2/authorize";
    // A base URL that already has a query gets its parameters joined with "&" instead of a second
    // "?".
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += cloud::form_urlencode(pairs);
    return url;
}

}  // namespace ruvo
