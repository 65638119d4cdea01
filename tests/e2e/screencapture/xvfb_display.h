#pragma once
// A private X server for one test: Xvfb on a display it picks itself
// (-displayfd), no TCP, a temporary HOME; stopped and cleaned up at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/process.h"

namespace ruvo::test {

// Waits up to `seconds` for a child; kills it when it does not end in time.
inline std::optional<ExitStatus> wait_for(int pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ExitStatus s;
            s.exited = WIFEXITED(status);
            s.code = s.exited ? WEXITSTATUS(status) : 0;
            s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return s;
        }
        if (done < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class XvfbDisplay {
public:
    // Starts the server; `error` says why when display() is empty.
    XvfbDisplay(int width, int height) {
        char pattern[] = "/tmp/ruvo-xvfb-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            error = "no temporary folder";
            return;
        }
        dir = pattern;
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "runtime");
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        const std::string number_file = (dir / "display").string();
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        ProcessOptions quiet;
        quiet.out = quiet.err = Stdio::Null;
        quiet.in = Stdio::Null;
        auto pid = start_process("/bin/sh",
                                 {"-c", "exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 " + screen + " 3>\"$0\"",
                                  number_file},
                                 quiet);
        if (!pid) {
            error = "cannot start Xvfb: " + pid.error();
            return;
        }
        pid_ = *pid;
        // Xvfb writes the display number once it accepts clients.
        for (int i = 0; i < 500 && display_.empty(); ++i) {
            std::ifstream in(number_file);
            std::string number;
            if (std::getline(in, number) && !number.empty() && in.good()) display_ = ":" + number;
            if (display_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (display_.empty()) {
            error = "Xvfb did not report a display";
            return;
        }
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "home" / ".config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "home" / ".cache").c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
    }

    ~XvfbDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!wait_for(pid_, 5)) kill(pid_, SIGKILL);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& display() const { return display_; }

    std::filesystem::path dir;  // home/ and runtime/ live here
    std::string error;

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace ruvo::test
