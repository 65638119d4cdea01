#pragma once
// Runs a real DesktopShell (on the virtual display that with-x-session provides)
// with the test pages, and drives the GTK loop from inside setup, so a test
// reads as straight-line code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <atomic>
#include <cstdio>
#include <sys/wait.h>

#include "platform/loader/desktop_shell.h"

namespace ruvo::platform::gtk::testing {

// The pages under tests/unit/gtk/display/pages, served as test/<name>.
inline std::map<std::string, std::string> test_pages() {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> pages;
    for (const auto& entry : fs::directory_iterator(fs::path(RUVO_SOURCE_DIR) / "tests/unit/gtk/display/pages")) {
        std::ifstream in(entry.path(), std::ios::binary);
        pages["test/" + entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return pages;
}

inline WindowOptions page_window(std::string label, std::string page, bool visible = true) {
    WindowOptions options;
    options.label = std::move(label);
    options.page = std::move(page);
    options.title = "Davodo Ruvo";
    options.width = 400;
    options.height = 300;
    options.visible = visible;
    return options;
}

// A borderless, always-on-top window at a place, as the video flow opens its overlays.
inline WindowOptions overlay_window(std::string label, std::string page, double x, double y, double width,
                                    double height) {
    WindowOptions options = page_window(std::move(label), std::move(page));
    options.x = x;
    options.y = y;
    options.width = width;
    options.height = height;
    options.resizable = false;
    options.decorations = false;
    options.always_on_top = true;
    options.all_workspaces = true;
    options.shadow = false;
    options.accept_first_mouse = true;
    return options;
}

// How long a test waits for one thing on the display: generous, so that a
// machine busy with other work only makes the test slower.
inline constexpr std::chrono::seconds EVENT_DEADLINE = std::chrono::minutes(3);

// Runs the loop until the predicate holds; false after the time limit (so a
// fault fails the test instead of hanging it).
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = EVENT_DEADLINE) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_pending(nullptr)) g_usleep(2000);
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// Lets the loop run for a while (for "nothing else happens" checks).
inline void pump_for(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    pump_until([&] { return std::chrono::steady_clock::now() >= until; });
}

// Runs shell.run with the hooks; body runs on the main thread as setup, then
// the shell exits with 0.
inline void run_shell(GtkShell& shell, ShellHooks hooks, const std::function<void()>& body) {
    if (hooks.main_window.label.empty()) hooks.main_window = page_window("main", "test/blank.html");
    hooks.setup = [&shell, &body]() -> Status {
        body();
        shell.exit(0);
        return {};
    };
    auto code = shell.run(std::move(hooks));
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, 0);
}

}  // namespace ruvo::platform::gtk::testing

namespace ruvo::platform::gtk::testing {

struct CommandOutput {
    int status = -1;
    std::string output;
};

// Runs a shell command on a worker thread while the loop keeps going (the
// command may need the program, e.g. to read its clipboard).
inline CommandOutput run_command(const std::string& command) {
    CommandOutput result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe != nullptr) {
            char buffer[4096];
            std::size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
            const int status = pclose(pipe);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        done = true;
    });
    pump_until([&] { return done.load(); });
    worker.join();
    return result;
}

}  // namespace ruvo::platform::gtk::testing
