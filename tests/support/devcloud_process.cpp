/*
 * Starts the devcloud binary from the build tree as a child process, listening on port 0, with
 * either a fresh temporary data folder or a folder the caller gives. It learns the server's
 * address by reading the child's first line of standard output. call then sends GET or JSON POST
 * requests to that address through HttpAgent and parses the answers. The destructor sends SIGTERM
 * and reaps the child, and it removes the data folder only when the constructor created it.
 */
#include "support/devcloud_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "cloud/http_agent.h"

extern char** environ;

namespace ruvo::test {

DevcloudProcess::DevcloudProcess(const std::filesystem::path& data, std::vector<std::string> extra_args) {
    if (data.empty()) {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer that
        // pattern.data() gives.
        std::string pattern = (std::filesystem::temp_directory_path() / "devcloud-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        data_dir_ = pattern;
    } else {
        data_dir_ = data.string();
        // own_data_ starts as true, so clearing it here makes the destructor keep the caller's
        // folder.
        own_data_ = false;
    }

    int out[2];
    // With O_CLOEXEC, neither pipe end reaches the child except through the dup2 below. That means
    // the child holds no read end.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = RUVO_BINARY_DIR "/tools/devcloud/devcloud";
    // Port 0 lets devcloud pick a free port, which it then reports on its first output line.
    std::vector<std::string> args = {program, "--port", "0", "--data", data_dir_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    // The char pointers point into args, which is not changed again, so they stay valid through
    // posix_spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that the read below sees end-of-file if the
    // child exits without printing a line, instead of blocking for ever.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }
    // The first line names the port: "listening on 127.0.0.1:PORT".
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on ";
    // rfind(prefix, 0) is a starts-with test. A destructor does not run for a constructor that
    // throws, so the child is stopped and reaped here.
    if (line.rfind(prefix, 0) != 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("devcloud said: " + line);
    }
    base_url_ = "http://" + line.substr(prefix.size());
}

DevcloudProcess::~DevcloudProcess() {
    // pid_ stays -1 unless posix_spawn succeeded.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!own_data_) return;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(data_dir_, ignored);
}

nlohmann::json DevcloudProcess::call(const std::string& path, const nlohmann::json& body) const {
    cloud::HttpRequest request;
    request.url = base_url_ + path;
    std::string text;
    // Only a null body selects GET. An empty object, which reset sends, is still a POST.
    if (body.is_null()) {
        request.method = "GET";
    } else {
        request.method = "POST";
        // request.body is a string_view into text, which is declared outside the if so that it
        // outlives send.
        text = body.dump();
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = std::string_view(text);
    }
    auto answer = cloud::HttpAgent().send(request);
    if (!answer) throw std::runtime_error(path + ": " + answer.error().text());
    // An empty answer gives JSON null. Otherwise nlohmann's parse throws on text that is not JSON.
    if (answer->body.empty()) return nullptr;
    return nlohmann::json::parse(answer->body);
}

}  // namespace ruvo::test
