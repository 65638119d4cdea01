#include "flows/capture/devcloud.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <vector>

#include "cloud/http_agent.h"

extern char** environ;

namespace ruvo::test {

DevCloud::DevCloud(const std::filesystem::path& data) {
    const std::string program = std::string(RUVO_BINARY_DIR) + "/tools/devcloud/devcloud";
    std::vector<std::string> args = {program, "--data", data.string(), "--port", "0", "--client-id",
                                     DEVCLOUD_CLIENT_ID};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("could not start " + program);
    }

    // The first line says where it listens: "listening on 127.0.0.1:PORT".
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("devcloud did not start: " + line);
    }
    url_ = "http://" + line.substr(prefix.size());
}

DevCloud::~DevCloud() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

nlohmann::json DevCloud::call(const std::string& method, const std::string& path, const nlohmann::json* body) {
    cloud::HttpRequest request;
    request.method = method;
    request.url = url_ + path;
    std::string text;
    if (body) {
        text = body->dump();
        request.body = text;
        request.headers.emplace_back("Content-Type", "application/json");
    }
    auto answer = cloud::HttpAgent().send(request);
    if (!answer) throw std::runtime_error("devcloud " + path + ": " + answer.error().text());
    return nlohmann::json::parse(answer->body);
}

std::string DevCloud::mint_refresh_token(const std::string& email) {
    const nlohmann::json body = {{"email", email}, {"client_id", DEVCLOUD_CLIENT_ID}};
    return call("POST", "/__devcloud/session", &body).at("refresh_token").get<std::string>();
}

void DevCloud::fail(const std::string& method, const std::string& path, int status, int times) {
    const nlohmann::json body = {{"method", method}, {"path", path}, {"status", status}, {"times", times}};
    (void)call("POST", "/__devcloud/fail", &body);
}

void DevCloud::reset() {
    const nlohmann::json body = nlohmann::json::object();
    (void)call("POST", "/__devcloud/reset", &body);
}

nlohmann::json DevCloud::captures() { return call("GET", "/__devcloud/captures", nullptr); }

nlohmann::json DevCloud::requests() { return call("GET", "/__devcloud/requests", nullptr); }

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
