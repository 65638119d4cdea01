#pragma once
// The sign-in service's token answer and the failure of a token request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace ruvo::cloud {

struct Tokens {
    std::string access_token;
    std::string id_token;  // a JWT whose payload carries the account's "email"; empty when a refresh sent none
    std::optional<std::string> refresh_token;  // none when missing or null
    std::uint64_t expires_in = 0;              // seconds
};

struct TokenError {
    enum class Kind { Rejected, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // Failed only
    // Failed only: a new refresh token found in an answer that could not be
    // read as a whole. The service has already retired the old one, so the
    // caller keeps this one although the answer failed.
    std::optional<std::string> refresh_token;

    static TokenError rejected() { return {Kind::Rejected, {}, {}}; }
    static TokenError failed(std::string text, std::optional<std::string> refresh_token = std::nullopt) {
        return {Kind::Failed, std::move(text), std::move(refresh_token)};
    }
    bool is_rejected() const { return kind == Kind::Rejected; }
};

// Whether the answer must carry an id token: the code exchange's must; a
// refresh answer may leave it out (OpenID Connect sends one there only when
// the service chooses to).
enum class IdToken { Required, Optional };

// Reads a token answer strictly. The error text is the reader's message,
// e.g. "missing field `access_token` at line 1 column 2". With
// IdToken::Optional a missing or null "id_token" reads as empty.
Result<Tokens> read_tokens(std::string_view json, IdToken id_token = IdToken::Required);

// The "refresh_token" string of an answer that is a JSON object, whatever
// else in it is wrong; none otherwise.
std::optional<std::string> refresh_token_in(std::string_view json);

}  // namespace ruvo::cloud
