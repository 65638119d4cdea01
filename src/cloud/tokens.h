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
    std::string id_token;  // a JWT whose payload carries the account's "email"
    std::optional<std::string> refresh_token;  // none when missing or null
    std::uint64_t expires_in = 0;              // seconds
};

struct TokenError {
    enum class Kind { Rejected, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // Failed only

    static TokenError rejected() { return {Kind::Rejected, {}}; }
    static TokenError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
    bool is_rejected() const { return kind == Kind::Rejected; }
};

// Reads a token answer strictly. The error text is the reader's message,
// e.g. "missing field `access_token` at line 1 column 2".
Result<Tokens> read_tokens(std::string_view json);

}  // namespace ruvo::cloud
