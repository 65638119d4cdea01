// Running the shell: a second launch reaches the first instance, exit codes,
// and the failures run() reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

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

TEST(Run, ASecondLaunchReopensTheFirstInstanceAndEndsWithZero) {
    if (std::getenv("RUVO_TEST_SECOND_LAUNCH") != nullptr) {
        // This process is the second launch: it builds nothing and ends with 0.
        GtkShell shell(testing::test_pages());
        bool setup_ran = false;
        ShellHooks hooks;
        hooks.main_window = page_window("main", "test/blank.html");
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
    GtkShell shell(testing::test_pages());
    int reopens = 0;
    int setups = 0;
    ShellHooks hooks;
    hooks.on_run_event = [&](RunEvent event, const std::string& argument) {
        EXPECT_EQ(event, RunEvent::Reopen);
        EXPECT_EQ(argument, "");
        ++reopens;
    };
    run_shell(shell, std::move(hooks), [&] {
        ++setups;
        for (int launch = 1; launch <= 2; ++launch) {
            const auto second = run_command("RUVO_TEST_SECOND_LAUNCH=1 '" + this_program() +
                                            "' --gtest_filter=Run.ASecondLaunchReopensTheFirstInstanceAndEndsWithZero 2>&1");
            EXPECT_EQ(second.status, 0) << second.output;
            EXPECT_NE(second.output.find("[  PASSED  ] 1 test"), std::string::npos) << second.output;
            EXPECT_TRUE(pump_until([&] { return reopens == launch; }));
        }
    });
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(reopens, 2);
}

TEST(Run, ExitFromAnyThreadEndsTheLoopWithItsCode) {
    GtkShell shell(testing::test_pages());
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
    GtkShell shell(testing::test_pages());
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
    GtkShell shell(testing::test_pages());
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
