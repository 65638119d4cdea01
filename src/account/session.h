#pragma once
#include <chrono>
#include <string>

namespace ruvo {

// The signed-in account in memory. The refresh token is never kept here: it
// lives in the keychain and is read when a new access token is needed.
struct Session {
    std::string access_token;
    std::string email;  // may be empty
    std::chrono::steady_clock::time_point expires_at;
};

}  // namespace ruvo
