#pragma once
// Runs the development cloud from the build tree on an ephemeral port with a
// data folder of its own, and stops it again.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

namespace ruvo::test {

class DevcloudProcess {
public:
    // A data folder of its own (removed afterwards), or the given one (kept);
    // extra command-line options such as {"--client-id", "x"}.
    explicit DevcloudProcess(const std::filesystem::path& data = {}, std::vector<std::string> extra_args = {});
    // throws when it cannot start
    ~DevcloudProcess();
    DevcloudProcess(const DevcloudProcess&) = delete;
    DevcloudProcess& operator=(const DevcloudProcess&) = delete;

    const std::string& base_url() const { return base_url_; }

    // A test endpoint of devcloud: POST of a JSON body, or GET when `body`
    // is null. Answers the parsed JSON body (null when there is none).
    nlohmann::json call(const std::string& path, const nlohmann::json& body = nullptr) const;

    // Failures on demand: {method, path, status, delay_ms, times}.
    void fail(const nlohmann::json& rule) const { call("/__devcloud/fail", rule); }
    void reset() const { call("/__devcloud/reset", nlohmann::json::object()); }
    // A refresh and an access token for a test account, without the browser.
    nlohmann::json session(const std::string& email) const {
        return call("/__devcloud/session", {{"email", email}});
    }

private:
    pid_t pid_ = -1;
    std::string data_dir_;
    bool own_data_ = true;
    std::string base_url_;
};

}  // namespace ruvo::test
