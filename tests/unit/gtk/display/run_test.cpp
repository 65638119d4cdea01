// Running the shell: a second launch reaches the first instance with its
// request, exit codes, and the failures run() reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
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

// A second launch hands its request to the first instance and ends with 0:
// without one a reopen, with a capture request that capture and no reopen.
TEST(Run, ASecondLaunchReachesTheFirstInstanceAndEndsWithZero) {
    if (const char* request = std::getenv("RUVO_TEST_SECOND_LAUNCH")) {
        // This process is the second launch: it builds nothing and ends with 0.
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
        EXPECT_EQ(*code, 0);
        EXPECT_FALSE(setup_ran);
        EXPECT_FALSE(shell.window_exists("main"));
        return;
    }
    DesktopShell shell(testing::test_pages());
    std::vector<std::string> events;
    int setups = 0;
    ShellHooks hooks;
    hooks.on_run_event = [&](RunEvent event, const std::string& argument) {
        events.push_back(event == RunEvent::Reopen ? "reopen" + argument : "capture " + argument);
    };
    const std::pair<const char*, const char*> launches[] = {
        {"", "reopen"}, {"full", "capture full"}, {"", "reopen"}, {"annotate", "capture annotate"}};
    run_shell(shell, std::move(hooks), [&] {
        ++setups;
        for (const auto& [request, event] : launches) {
            // The event may arrive while the launch is still being waited for.
            const std::size_t before = events.size();
            const auto second = run_command("RUVO_TEST_SECOND_LAUNCH='" + std::string(request) + "' '" +
                                            this_program() +
                                            "' --gtest_filter=Run.ASecondLaunchReachesTheFirstInstanceAndEndsWithZero 2>&1");
            EXPECT_EQ(second.status, 0) << second.output;
            EXPECT_NE(second.output.find("[  PASSED  ] 1 test"), std::string::npos) << second.output;
            EXPECT_TRUE(pump_until([&] { return events.size() > before; })) << event;
            if (events.size() > before) {
                EXPECT_EQ(events.back(), event);
            }
        }
    });
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(events.size(), 4u);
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
