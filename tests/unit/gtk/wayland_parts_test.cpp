// The Wayland layer's parts that need no display: which GDK backends a
// session's environment allows, where an overlay goes among the monitors, and
// the hand-over of clipboard data to the program that serves it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/layer_overlay.h"
#include "platform/gtk/session_kind.h"
#include "platform/gtk/wayland_clipboard.h"

namespace ruvo::platform::gtk {
namespace {

TEST(SessionKind, AllowedBackendsFollowTheEnvironment) {
    struct Case {
        const char* wayland_display;
        const char* gdk_backend;
        const char* allowed;
    };
    const Case cases[] = {
        {nullptr, nullptr, "x11"},              // an X11 session
        {"", nullptr, "x11"},                   // an empty name names nothing
        {nullptr, "wayland", "x11"},            // no Wayland display to open
        {"wayland-0", nullptr, "wayland,x11"},  // a Wayland session
        {"wayland-0", "", "wayland,x11"},
        {"wayland-0", "x11", "x11"},            // the user asks for X11 (XWayland)
        {"wayland-0", "x11,wayland", "x11"},
        {"wayland-0", " x11 , wayland", "x11"},
        {"wayland-0", "wayland,x11", "wayland,x11"},
        {"wayland-0", "*", "wayland,x11"},      // GDK's own order: Wayland first
        {"wayland-0", "broadway", "x11"},       // neither: today's X11 error
        {"wayland-0", "broadway,wayland", "wayland,x11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wayland_display ? c.wayland_display : "(unset)") + " / " +
                     (c.gdk_backend ? c.gdk_backend : "(unset)"));
        EXPECT_EQ(allowed_gdk_backends(c.wayland_display, c.gdk_backend), c.allowed);
    }
}

TEST(OverlayPlace, OnTheMonitorUnderTheAreaAtItsOffset) {
    // Side by side, the second one left of and above the first in the desktop's space.
    const GdkRectangle monitors[] = {{0, 0, 1280, 800}, {-1920, -200, 1920, 1080}};
    struct Case {
        const char* what;
        GdkRectangle area;
        int monitor, left, top;
        bool covers;
    };
    const Case cases[] = {
        {"the first monitor whole", {0, 0, 1280, 800}, 0, 0, 0, true},
        {"the second monitor whole", {-1920, -200, 1920, 1080}, 1, 0, 0, true},
        {"an indicator on the second", {-1000, -150, 210, 36}, 1, 920, 50, false},
        {"an indicator on the first", {535, 740, 210, 36}, 0, 535, 740, false},
        // The centre decides; the corner alone would say the second monitor.
        {"across the seam, mostly right", {-10, 100, 210, 36}, 0, -10, 100, false},
        // Centre under no monitor: the top-left corner's monitor.
        {"hanging off the bottom", {100, 790, 50, 40}, 0, 100, 790, false},
        // Under no monitor at all: the first one.
        {"outside every monitor", {5000, 5000, 10, 10}, 0, 5000, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = overlay_place(c.area, monitors, 2);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->monitor, c.monitor);
        EXPECT_EQ(place->left, c.left);
        EXPECT_EQ(place->top, c.top);
        EXPECT_EQ(place->covers_monitor, c.covers);
    }
    EXPECT_FALSE(overlay_place({0, 0, 10, 10}, monitors, 0).has_value());
}

// A stand-in for wl-copy: a shell script in a temporary folder.
class ClipboardProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("ruvo-clipboard-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string script(const std::string& name, const std::string& body) {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(ClipboardProgram, DataGoesOnStandardInputUnchangedAndTheTypeAsAnArgument) {
    const std::string program = script("copy", "printf '%s\\n' \"$@\" > '" + (dir_ / "args").string() + "'\ncat > '" +
                                                    (dir_ / "data").string() + "'");
    // Bytes a command line could not carry: a NUL, a newline, non-UTF-8.
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x00, '\n', 0xff, 0x1a};
    const auto copied = copy_with_program(program, "image/png", png, 5000);
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(read("args"), "--type\nimage/png\n");
    EXPECT_EQ(read("data"), std::string(png.begin(), png.end()));
}

TEST_F(ClipboardProgram, FailuresAreReportedNotPassedOffAsCopies) {
    struct Case {
        const char* what;
        std::string program;
        unsigned timeout_ms;
        std::string error;
    };
    const Case cases[] = {
        {"refused", script("refuses", "cat > /dev/null; exit 3"), 5000,
         "refuses could not take the clipboard (exit status 3)"},
        {"killed", script("killed", "cat > /dev/null; kill -9 $$"), 5000, "killed ended by signal 9"},
        {"hangs", script("hangs", "exec sleep 30"), 200, "hangs did not take the clipboard in time"},
        {"missing", (dir_ / "missing").string(), 5000, "could not start missing: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto begun = std::chrono::steady_clock::now();
        const std::string text = "https://example.com/c/1";
        const auto copied =
            copy_with_program(c.program, "text/plain", {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                              c.timeout_ms);
        ASSERT_FALSE(copied.ok());
        EXPECT_TRUE(copied.error().starts_with(c.error)) << copied.error();
        // A program that hangs is given up on, not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace ruvo::platform::gtk
