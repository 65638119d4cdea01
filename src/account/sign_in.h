#pragma once
// Browser sign-in: OAuth 2.0 authorization code with PKCE, coming back to a
// loopback server. The commands run on the main thread; the wait, the code
// exchange and storing the session run on the sign-in thread.
#include <string>
#include <string_view>

#include "account/callback_server.h"
#include "app/app.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view SIGN_IN_NOT_ACCEPTED = "The sign-in was not accepted. Please try again.";
inline constexpr std::string_view SIGN_IN_UNREACHABLE = "Could not reach Ruvo to finish signing in.";
inline constexpr std::string_view NO_SESSION_RETURNED = "Sign-in did not return a session.";

// Command sign_in: nothing while a session exists or a sign-in runs;
// otherwise clears the problem, broadcasts and starts the sign-in thread.
Status sign_in(App& app);

// Command cancel_sign_in: raises the cancel flag; the sign-in thread notices it.
Status cancel_sign_in(App& app);

// Body of the sign-in thread, on the build's callback port and time limits.
void sign_in_worker(App& app);

// The same on a given port with given time limits. Ends, whatever the
// outcome, by clearing signing_in, settling the account problem and broadcasting.
void run_sign_in(App& app, std::uint16_t port, const CallbackTimes& times);

// The keychain's own error text is dropped: it would mean nothing to the user.
std::string session_save_error(std::string_view keychain_error);

}  // namespace ruvo
