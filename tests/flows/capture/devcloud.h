#pragma once
// The development cloud as a child process on a free port of 127.0.0.1, with
// its test endpoints: sessions without a browser, failures on demand, and a
// look at what it received.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "support/devcloud_process.h"

namespace ruvo::test {

inline constexpr const char* DEVCLOUD_CLIENT_ID = "davodo-ruvo-test";

class DevCloud {
public:
    // Starts devcloud from the build tree with its data in `data`.
    explicit DevCloud(const std::filesystem::path& data);

    const std::string& url() const { return process_.base_url(); }

    // A fresh refresh token of a new session for this account.
    std::string mint_refresh_token(const std::string& email);
    // The next `times` requests of `method` to a path starting with `path` answer `status`.
    void fail(const std::string& method, const std::string& path, int status, int times = 1);
    // The next request of `method` to a path starting with `path` answers `status` with this JSON body.
    void answer(const std::string& method, const std::string& path, int status, const nlohmann::json& body);
    // Clears failure rules and the request log.
    void reset();
    nlohmann::json captures();
    nlohmann::json requests();
    // "METHOD /path" of every logged request, in order, capture ids as "{id}".
    std::vector<std::string> request_lines();

private:
    DevcloudProcess process_;
};

}  // namespace ruvo::test
