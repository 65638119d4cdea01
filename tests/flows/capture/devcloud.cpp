/*
 * Wraps the devcloud child process. Each method is one JSON call to a test endpoint, or one
 * failure rule sent through DevcloudProcess. request_lines reads the request log and rewrites it
 * into stable "METHOD /path" lines that tests can compare.
 */
#include "flows/capture/devcloud.h"

#include <regex>

namespace ruvo::test {

DevCloud::DevCloud(const std::filesystem::path& data) : process_(data, {"--client-id", DEVCLOUD_CLIENT_ID}) {}

std::string DevCloud::mint_refresh_token(const std::string& email) {
    return process_.call("/__devcloud/session", {{"email", email}, {"client_id", DEVCLOUD_CLIENT_ID}})
        .at("refresh_token")
        .get<std::string>();
}

void DevCloud::fail(const std::string& method, const std::string& path, int status, int times) {
    process_.fail({{"method", method}, {"path", path}, {"status", status}, {"times", times}});
}

void DevCloud::answer(const std::string& method, const std::string& path, int status, const nlohmann::json& body) {
    // Uses the same failure-rule call as fail, but sends a serialized body and no count.
    process_.fail({{"method", method}, {"path", path}, {"status", status}, {"body", body.dump()}});
}

void DevCloud::reset() { process_.reset(); }

nlohmann::json DevCloud::captures() { return process_.call("/__devcloud/captures"); }

nlohmann::json DevCloud::requests() { return process_.call("/__devcloud/requests"); }

std::vector<std::string> DevCloud::request_lines() {
    std::vector<std::string> lines;
    // Capture ids differ from run to run.
    static const std::regex id(R"((/captures/|/__upload/)[^/]+)");
    for (const auto& r : requests()) {
        const std::string path = std::regex_replace(r.at("path").get<std::string>(), id, "$1{id}");
        lines.push_back(r.at("method").get<std::string>() + " " + path);
    }
    return lines;
}

}  // namespace ruvo::test
