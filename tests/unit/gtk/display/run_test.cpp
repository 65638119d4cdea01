// Running the shell: a second launch reaches the first instance with its
// request, exit codes, and the failures run() reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "shell_fixture.h"

namespace ruvo::platform::gtk {
namespace {

using testing::page_window;
using testing::pump_until;
using testing::run_command;
using testing::run_shell;

std::string this_program() {
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// A second launch hands its request to the first instance and ends with its
// answer: without a request a reopen, with one that capture and no reopen; a
// refused capture ends the launch with 1 and the refusal on its standard error.
TEST(Run, ASecondLaunchReachesTheFirstInstanceAndEndsWithItsAnswer) {
    if (const char* request = std::getenv("RUVO_TEST_SECOND_LAUNCH")) {
        // This process is the second launch: it builds nothing.
        DesktopShell shell(testing::test_pages());
        bool setup_ran = false;
        ShellHooks hooks;
        hooks.main_window = page_window("main", "test/blank.html");
        hooks.capture_request = request;
        hooks.setup = [&]() -> Status {
            setup_ran = true;
            return {};
        };
        auto code = shell.run(std::move(hooks));
        ASSERT_TRUE(code.ok()) << code.error();
        std::printf("second launch ended with %d\n", *code);
        EXPECT_FALSE(setup_ran);
        EXPECT_FALSE(shell.window_exists("main"));
        return;
    }
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    int setups = 0;
    ShellHooks hooks;
    hooks.on_run_event = [&](RunEvent event, const std::string& argument) -> Status {
        events.push_back(event == RunEvent::Reopen ? "reopen" + argument : "capture " + argument);
        if (argument == "video") return fail("A capture is already running.");
        return {};
    };
    struct Launch {
        const char* request;
        const char* event;
        int code;
    };
    const Launch launches[] = {
        {"", "reopen", 0}, {"full", "capture full", 0}, {"video", "capture video", 1}, {"", "reopen", 0},
        {"annotate", "capture annotate", 0}};
    run_shell(shell, std::move(hooks), [&] {
        ++setups;
        for (const auto& launch : launches) {
            // The launch waits for the answer, so the event has come when it ends.
            const std::size_t before = events.size();
            const auto second = run_command("RUVO_TEST_SECOND_LAUNCH='" + std::string(launch.request) + "' '" +
                                            this_program() +
                                            "' --gtest_filter=Run.ASecondLaunchReachesTheFirstInstanceAndEndsWithItsAnswer 2>&1");
            EXPECT_EQ(second.status, 0) << second.output;
            EXPECT_NE(second.output.find("[  PASSED  ] 1 test"), std::string::npos) << second.output;
            EXPECT_NE(second.output.find("second launch ended with " + std::to_string(launch.code) + "\n"),
                      std::string::npos)
                << launch.event << ": " << second.output;
            const bool refusal_printed = second.output.find("A capture is already running.\n") != std::string::npos;
            EXPECT_EQ(refusal_printed, launch.code != 0) << second.output;
            ASSERT_EQ(events.size(), before + 1) << launch.event;
            EXPECT_EQ(events.back(), launch.event);
        }
    });
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(events.size(), 5u);
}

TEST(Run, ExitFromAnyThreadEndsTheLoopWithItsCode) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html");
    hooks.setup = [&]() -> Status {
        shell.spawn([&] { shell.exit(7); });
        return {};
    };
    auto code = shell.run(std::move(hooks));
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, 7);
    // After the loop, main-thread work from other threads no longer waits.
    std::thread late([&] { EXPECT_EQ(shell.show_window("main").error(), "the shell is not running"); });
    late.join();
}

TEST(Run, AFailingSetupEndsTheRunWithItsError) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("main", "test/blank.html");
    bool main_existed = false;
    hooks.setup = [&]() -> Status {
        main_existed = shell.window_exists("main");
        return fail("no data directory");
    };
    auto code = shell.run(std::move(hooks));
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), "Failed to setup app: error encountered during setup hook: no data directory");
    EXPECT_TRUE(main_existed);  // the main window opens before setup runs
}

TEST(Run, AMainWindowThatCannotBeBuiltEndsTheRunBeforeSetup) {
    DesktopShell shell(testing::test_pages());
    ShellHooks hooks;
    hooks.main_window = page_window("Main Window", "test/blank.html");
    bool setup_ran = false;
    hooks.setup = [&]() -> Status {
        setup_ran = true;
        return {};
    };
    auto code = shell.run(std::move(hooks));
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), "a window label is one lower-case word, not \"Main Window\"");
    EXPECT_FALSE(setup_ran);
}

}  // namespace
}  // namespace ruvo::platform::gtk
