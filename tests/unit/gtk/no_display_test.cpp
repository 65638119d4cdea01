#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/loader/gtk_platform.h"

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

// Without the loader's override (`forced` null) the named displays are tried
// in turn; with it, the named desktop alone: X11 although a Wayland display is
// named, Wayland although an X11 one is; a name it does not know stops the run
// before any display is tried.
struct UnopenedDisplay {
    const char* name;
    const char* forced;
    const char* wayland_display;
    const char* display;
    const char* error;
};

void PrintTo(const UnopenedDisplay& c, std::ostream* out) { *out << c.name; }

// One case per process: GDK keeps the backends allowed by the last run and
// drops the earlier ones without freeing them, which the leak checker would
// report of a process that runs the shell more than once.
class DisplayThatCannotBeOpened : public ::testing::TestWithParam<UnopenedDisplay> {};

TEST_P(DisplayThatCannotBeOpened, IsNamedInTheRunsError) {
    const UnopenedDisplay& c = GetParam();
    auto set = [](const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    set("RUVO_DESKTOP", c.forced);
    set("WAYLAND_DISPLAY", c.wayland_display);
    set("DISPLAY", c.display);
    auto desktop = make_gtk_platform();
    ShellHooks hooks;
    hooks.main_window.label = "main";
    hooks.main_window.page = "index.html";
    auto code = desktop->platform().shell.run(std::move(hooks));
    ::unsetenv("RUVO_DESKTOP");
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    GtkPlatform, DisplayThatCannotBeOpened,
    ::testing::Values(
        UnopenedDisplay{"WaylandOnly", nullptr, "ruvo-no-such-wayland", nullptr,
                        "cannot open display: ruvo-no-such-wayland"},
        UnopenedDisplay{"WaylandThenX11", nullptr, "ruvo-no-such-wayland", ":4711",
                        "cannot open display: ruvo-no-such-wayland or :4711"},
        UnopenedDisplay{"X11Only", nullptr, nullptr, ":4711", "cannot open display: :4711"},
        UnopenedDisplay{"ForcedX11", "x11", "ruvo-no-such-wayland", nullptr, "cannot open display: DISPLAY is not set"},
        UnopenedDisplay{"ForcedWayland", "wayland", "ruvo-no-such-wayland", ":4711",
                        "cannot open display: ruvo-no-such-wayland"},
        UnopenedDisplay{"ForcedUnknown", "mir", nullptr, ":4711",
                        "RUVO_DESKTOP names no desktop (x11 or wayland): mir"}),
    [](const ::testing::TestParamInfo<UnopenedDisplay>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ruvo::platform
