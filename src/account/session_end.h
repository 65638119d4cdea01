#pragma once
// How a session ends: rejected by the sign-in service (end_session), or the
// user signing out (the command sign_out); plus the start-up session check
// and the account problem the main window's footer shows.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view SESSION_ENDED = "Your session ended. Please sign in again.";

// sign_out_locally, then the account problem SESSION_ENDED. Sends no event.
void end_session(App& app);

// end_session when the session of `generation` is still the current one: an
// answer that arrives after a sign-out or a new sign-in ends nothing. False
// when it was not current.
bool end_session_of(App& app, std::uint64_t generation);

// Clears the session (a new generation begins), deletes the stored one and
// empties the history (saved; a failed save is ignored). Sends no event.
void sign_out_locally(App& app);

// Revokes a refresh token on a thread of its own; nothing is reported.
void revoke_in_background(App& app, std::string refresh_token);

// Replaces the account problem; none clears it.
void set_account_problem(App& app, std::optional<std::string> problem);

// Body of the start-up session check thread: turns a stored refresh token
// into a session, ends the session when the service rejects it, then
// broadcasts. Every other failure is dropped.
void check_session_worker(App& app);

// Command sign_out: signs out locally, clears the problem, broadcasts, and
// revokes the stored refresh token on a thread of its own. Never fails.
Status sign_out(App& app);

}  // namespace ruvo
