#pragma once
// Access tokens for the capture API: the one in memory while it has more than
// TOKEN_MARGIN left, else a new one refreshed with the refresh token from the
// keychain. One refresh runs at a time; callers meanwhile share its outcome.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "cloud/outcome.h"
#include "cloud/token_requests.h"
#include "cloud/tokens.h"

namespace ruvo {

inline constexpr std::chrono::seconds TOKEN_MARGIN{60};

// A token; none when signed out (no stored session); or the refresh's TokenError.
using TokenOutcome = cloud::Outcome<std::optional<std::string>, cloud::TokenError>;

// Reuses the session's token when it expires strictly later than now +
// TOKEN_MARGIN; otherwise refreshes from the keychain, stores a rotated
// refresh token (a failure to store it is ignored) and replaces the session.
// While a refresh runs, a caller waits for it and takes its outcome instead
// of sending the same refresh token again. A refresh whose session ended
// while it ran (sign-out, a new sign-in) stores nothing; its caller looks
// again at the session that is current now.
// Never signs out by itself: ending the session on Rejected is the caller's call.
SessionTokenOutcome session_token(App& app);
SessionTokenOutcome session_token(App& app, std::chrono::steady_clock::time_point now);

// After the capture API refused `rejected`: a token other than that one,
// refreshed even when the session's clock says it is still good (or the one
// another caller's refresh already brought), or why there is none.
SessionTokenOutcome renewed_token(App& app, const SessionToken& rejected);

// session_token without the generation.
TokenOutcome valid_token(App& app);
TokenOutcome valid_token(App& app, std::chrono::steady_clock::time_point now);

// The generation of the current session; it moves on with every sign-in and sign-out.
std::uint64_t session_generation(AppState& state);

// Runs `f` under the session line's lock when `generation` is still the
// current one; false when the session has ended since.
template <class F>
bool within_session(AppState& state, std::uint64_t generation, F&& f) {
    std::lock_guard lock(state.session_line.mutex);
    if (state.session_line.generation != generation) return false;
    f();
    return true;
}

// Replaces the session with the answer's access token, the e-mail from its id
// token (else `fallback_email`) and an expiry of now + expires_in.
void apply_tokens(AppState& state, const cloud::Tokens& tokens, const std::string& fallback_email);
void apply_tokens(AppState& state, const cloud::Tokens& tokens, const std::string& fallback_email,
                  std::chrono::steady_clock::time_point now);

// The "email" string of the id token's payload, read without checking the
// signature; `fallback` when there is none or the token cannot be read.
std::string email_from_id_token(std::string_view id_token, const std::string& fallback);

// The sign-in service as this build knows it.
cloud::SignInService sign_in_service(const Settings& settings);

}  // namespace ruvo
