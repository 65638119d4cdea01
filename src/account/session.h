#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/outcome.h"
#include "cloud/tokens.h"

namespace ruvo {

// The signed-in account in memory. The refresh token is never kept here: it
// lives in the keychain and is read when a new access token is needed.
struct Session {
    std::string access_token;
    std::string email;  // may be empty
    std::chrono::steady_clock::time_point expires_at;
};

// An access token and the generation of the session it belongs to.
struct SessionToken {
    std::string token;
    std::uint64_t generation = 0;
};

// A token; none when signed out (no stored session); or the refresh's TokenError.
using SessionTokenOutcome = cloud::Outcome<std::optional<SessionToken>, cloud::TokenError>;

// What keeps the session's token requests in order. A sign-in service that
// rotates refresh tokens takes a second use of one as theft and revokes the
// whole session, so one refresh runs at a time and every caller that needs a
// token meanwhile waits for its outcome. The generation moves on with every
// sign-in and sign-out, so that an answer for a session that has ended since
// its request went out changes nothing.
//
// The mutex is taken before the session, store and account-problem locks,
// never while one of them is held.
struct SessionLine {
    std::mutex mutex;
    std::condition_variable refreshed;
    std::uint64_t generation = 0;
    // Sign-outs the user asked for: a sign-in that one overtook keeps nothing.
    std::uint64_t sign_outs = 0;
    bool refreshing = false;
    std::uint64_t refreshes_done = 0;
    // The last finished refresh: its session's generation and its outcome,
    // for the callers that waited for it.
    std::uint64_t last_generation = 0;
    SessionTokenOutcome last_outcome = std::optional<SessionToken>();
};

}  // namespace ruvo
