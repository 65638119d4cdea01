#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/gtk/gtk_platform.h"

namespace ruvo::platform {
namespace {

TEST(GtkPlatform, RunWithoutADisplayReportsWhy) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto desktop = make_gtk_platform();
    bool setup_ran = false;
    ShellHooks hooks;
    hooks.main_window.label = "main";
    hooks.main_window.page = "index.html";
    hooks.setup = [&]() -> Status {
        setup_ran = true;
        return {};
    };
    auto code = desktop->platform().shell.run(std::move(hooks));
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), "cannot open display: DISPLAY is not set");
    EXPECT_FALSE(setup_ran);
    // Without a display, requests fail instead of waiting for a loop that never runs.
    EXPECT_FALSE(desktop->platform().shell.set_clipboard_text("x").ok());
    EXPECT_FALSE(desktop->platform().screen.preflight_access());
    bool ran = false;
    std::thread worker([&] { desktop->platform().shell.call([&] { ran = true; }); });
    worker.join();  // returns although no loop runs
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ruvo::platform
