// The screenshot tool's choices without a display: which session it is in
// (named by its caller, or from the environment), where
// logical points land in a portal's picture of the whole desktop, and which
// pixels of a screen cast a recording keeps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "portal/area_dialog.h"
#include "portal/desktop_picture.h"
#include "portal/recording_geometry.h"
#include "session.h"

namespace {

// Equal only when position and size all match; the tests pair it with text() so a failure prints
// both rectangles.
bool same(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Formats a rectangle as "x,y WxH", e.g. {1920, 0, 1920, 1080} becomes "1920,0 1920x1080".
std::string text(const PixelRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// A display name alone means Wayland; the backend list only overrides it when another backend
// comes before wayland. "wayland,x11", "*" and an empty list still mean Wayland, while
// "x11,wayland" and "X11" do not. An unset or empty display is never Wayland, even with the
// backend list naming wayland.
TEST(ScreencaptureSession, WaylandUnlessAnotherBackendComesFirst) {
    struct Case {
        const char* wayland_display;
        const char* gdk_backend;
        bool wayland;
    } cases[] = {
        {"wayland-1", nullptr, true},      {"wayland-1", "", true},
        {"wayland-1", "wayland", true},    {"wayland-1", "wayland,x11", true},
        {"wayland-1", "*", true},          {"wayland-1", "x11", false},
        {"wayland-1", "x11,wayland", false}, {"wayland-1", "X11", false},
        {nullptr, nullptr, false},         {"", "wayland", false},
    };
    // The message prints both inputs, with "(unset)" for null, so a failing row can be told apart
    // from the others.
    for (const Case& c : cases)
        EXPECT_EQ(wayland_session(c.wayland_display, c.gdk_backend), c.wayland)
            << (c.wayland_display ? c.wayland_display : "(unset)") << " / "
            << (c.gdk_backend ? c.gdk_backend : "(unset)");
}

// The session the starting program names wins over what the environment
// would suggest; only a tool told nothing follows the environment.
TEST(ScreencaptureSession, TheNamedSessionWinsOverTheEnvironment) {
    // Short aliases keep each table row on one line.
    constexpr auto X11 = Session::X11;
    constexpr auto Wayland = Session::Wayland;
    struct Case {
        const char* what;
        std::optional<Session> option;
        const char* handed_down;
        const char* wayland_display;
        // An empty expectation means choose_session must report an error instead of a session.
        std::optional<Session> chosen;  // none: refused
    } cases[] = {
        {"option x11 in a Wayland session", X11, nullptr, "wayland-1", X11},
        {"option over the handed-down name", X11, "wayland", "wayland-1", X11},
        {"option wayland without a Wayland display", Wayland, nullptr, nullptr, Wayland},
        {"handed down x11 in a Wayland session", std::nullopt, "x11", "wayland-1", X11},
        {"handed down wayland", std::nullopt, "wayland", nullptr, Wayland},
        {"handed down empty counts as unset", std::nullopt, "", "wayland-1", Wayland},
        {"handed down nonsense", std::nullopt, "mir", "wayland-1", std::nullopt},
        {"told nothing, Wayland session", std::nullopt, nullptr, "wayland-1", Wayland},
        {"told nothing, X11 session", std::nullopt, nullptr, nullptr, X11},
    };
    // Precedence: the option, then the handed-down name, then the display. For example, "x11"
    // handed down beats a Wayland display, while an empty handed-down name is skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fourth argument is null in every row, so only the first three inputs decide here.
        const auto chosen = choose_session(c.option, c.handed_down, c.wayland_display, nullptr);
        // Success must match whether a session is expected; on failure the error text is printed
        // to explain the mismatch.
        ASSERT_EQ(chosen.ok(), c.chosen.has_value()) << (chosen.ok() ? "" : chosen.error());
        if (c.chosen) {
            EXPECT_EQ(*chosen, *c.chosen);
        }
    }
    // Beyond being refused, an unknown name must appear in the message so the user sees which
    // value was rejected.
    const auto refused = choose_session(std::nullopt, "mir", nullptr, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("mir"), std::string::npos) << refused.error();
}

// Both "--session wayland" and "--session=x11" are accepted, before or after other flags. A
// trailing "--session" with no value fails with a getopt-style message. An empty value after "="
// shows up as the double space in "unknown session:  (x11 or wayland)".
TEST(ScreencaptureSession, OptionOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::optional<Session> session;
        const char* error;  // null: accepted
    } cases[] = {
        {{"--session", "wayland", "-x", "out.png"}, Session::Wayland, nullptr},
        {{"-x", "--session=x11", "-m", "out.png"}, Session::X11, nullptr},
        {{"-x", "out.png"}, std::nullopt, nullptr},
        {{"out.png", "--session"}, std::nullopt, "option requires an argument -- session"},
        {{"--session", "mir", "out.png"}, std::nullopt, "unknown session: mir (x11 or wayland)"},
        {{"--session=", "out.png"}, std::nullopt, "unknown session:  (x11 or wayland)"},
    };
    for (const Case& c : cases) {
        std::string line;
        // Builds the argument line, with a trailing space after each argument, only for the trace.
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const ParsedOptions parsed = parse_options(c.args);
        // Rejected lines must yield no options and exactly the expected message.
        if (c.error != nullptr) {
            EXPECT_FALSE(parsed.options.has_value());
            EXPECT_EQ(parsed.error, c.error);
            continue;
        }
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        EXPECT_EQ(parsed.options->session, c.session);
        // Every accepted row also checks that the positional output name survives wherever the
        // options sit.
        EXPECT_EQ(parsed.options->output, "out.png");
    }
}

// GNOME or KDE must be a whole colon-separated entry. So "ubuntu:GNOME" qualifies, while "X-GNOME"
// and "GNOME-Flashback:Unity" do not. Lower-case "kde" is accepted too. Null and empty give no
// dialog.
TEST(ScreencaptureSession, AreaDialogOnGnomeAndKdeOnly) {
    struct Case {
        const char* desktop;
        bool dialog;
    } cases[] = {
        {"GNOME", true},  {"ubuntu:GNOME", true}, {"KDE", true},     {"kde", true},
        {"sway", false},  {"Hyprland", false},    {"GNOME-Flashback:Unity", false},
        {"", false},      {nullptr, false},       {"X-GNOME", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_has_area_dialog(c.desktop), c.dialog) << (c.desktop ? c.desktop : "(unset)");
}

TEST(DesktopPicture, BoundsCoverEveryMonitor) {
    // No monitors means no bounds at all, not an empty box.
    EXPECT_FALSE(desktop_bounds({}));
    // A monitor left of and above the first one: the box starts there.
    auto b = desktop_bounds({{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, -1280);
    EXPECT_EQ(b->y, -200);
    // The width runs from -1280 to the first monitor's right edge at 1920, so 3200. The height
    // runs from -200 to 1080, so 1280; the second monitor's bottom at 824 lies inside.
    EXPECT_EQ(b->width, 3200);
    EXPECT_EQ(b->height, 1280);
}

TEST(DesktopPicture, LogicalAreasToPicturePixels) {
    const LogicalRect two_monitors{0, 0, 3840, 1080};
    // The desktop from the bounds test: its point (0, 0) sits 1280 pixels right of and 200 below
    // the picture's top-left, as the negative-origin row expects.
    const LogicalRect offset_desktop{-1280, -200, 3200, 1280};
    struct Case {
        const char* what;
        LogicalRect desktop;
        // The picture's size over the desktop's gives the scale, e.g. 5760 / 3840 = 1.5 in the
        // rounding row.
        int width, height;  // of the picture
        LogicalRect wanted;
        // Edges are scaled and rounded one by one, and the size is their difference. For x, 0.5
        // and 10.5 points become 0.75 and 15.75, so 1 and 16, width 15. For y, 1 and 11 become 1.5
        // and 16.5, so 2 and 17, height 15.
        PixelRect pixels;
    } cases[] = {
        {"unscaled, inside", two_monitors, 3840, 1080, {100, 50, 300, 200}, {100, 50, 300, 200}},
        {"the second monitor", two_monitors, 3840, 1080, {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
        {"scale 2", two_monitors, 7680, 2160, {100, 50, 300, 200}, {200, 100, 600, 400}},
        {"scale 1.5 rounds edges", two_monitors, 5760, 1620, {0.5, 1, 10, 10}, {1, 2, 15, 15}},
        {"negative origin", offset_desktop, 3200, 1280, {0, 0, 100, 100}, {1280, 200, 100, 100}},
        {"clipped at the right", two_monitors, 3840, 1080, {3800, 1000, 100, 100}, {3800, 1000, 40, 80}},
        {"clipped at the top left", two_monitors, 3840, 1080, {-10, -20, 30, 40}, {0, 0, 20, 20}},
        {"outside", two_monitors, 3840, 1080, {4000, 0, 100, 100}, {3840, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Results are clipped to the picture. The right-hand row keeps 3800 to 3840 and 1000 to
        // 1080, so 40 by 80. An area wholly outside comes back with zero size at x 3840.
        const PixelRect got = desktop_pixels(c.desktop, c.width, c.height, c.wanted);
        EXPECT_TRUE(same(got, c.pixels)) << c.what << ": " << text(got) << ", expected " << text(c.pixels);
    }
}

TEST(DesktopPicture, NeighbouringAreasMeetWithoutGapOrOverlap) {
    // At 1.5 pixels per point two areas that meet in points meet in pixels.
    const LogicalRect desktop{0, 0, 1280, 720};
    const PixelRect left = desktop_pixels(desktop, 1920, 1080, {0, 0, 333, 100});
    const PixelRect right = desktop_pixels(desktop, 1920, 1080, {333, 0, 333, 100});
    // Because edges rather than sizes are rounded, the shared edge at 333 points maps to 499.5 for
    // both areas and so rounds to the same pixel.
    EXPECT_EQ(left.x + left.width, right.x);
}

TEST(RecordingGeometry, CropEvenSidesAndFitInto1080p) {
    const LogicalRect monitor{1920, 0, 1920, 1080};  // the second monitor is cast
    struct Case {
        const char* what;
        LogicalRect monitor;
        int frame_width, frame_height;
        LogicalRect wanted;
        // The crop is in frame pixels relative to the cast monitor: wanted x 2020 on a monitor
        // starting at 1920 gives 100. At scale 2 the whole monitor crops to 3840x2160.
        PixelRect crop;
        // The output size fits within 1920x1080, keeping the aspect ratio. A tall 1000x1600 area
        // gives 1000*1080/1600 = 675, made even as 674. A wide 2560x1600 area is bounded by height
        // too, since width 1920 would need 1200 rows, giving 1728x1080.
        int width, height;
    } cases[] = {
        {"inside, even", monitor, 1920, 1080, {2020, 50, 640, 480}, {100, 50, 640, 480}, 640, 480},
        {"odd sides lose their last column and row", monitor, 1920, 1080, {2020, 50, 641, 481},
         {100, 50, 640, 480}, 640, 480},
        {"the whole monitor", monitor, 1920, 1080, monitor, {0, 0, 1920, 1080}, 1920, 1080},
        {"frames at scale 2 are scaled down", monitor, 3840, 2160, monitor, {0, 0, 3840, 2160}, 1920, 1080},
        {"a tall area keeps its aspect", {0, 0, 2560, 1600}, 2560, 1600, {0, 0, 1000, 1600},
         {0, 0, 1000, 1600}, 674, 1080},
        {"a wide area keeps its aspect", {0, 0, 2560, 1600}, 2560, 1600, {0, 0, 2560, 1600},
         {0, 0, 2560, 1600}, 1728, 1080},
        {"clipped to the monitor", monitor, 1920, 1080, {1800, 1000, 400, 200}, {0, 1000, 280, 80}, 280, 80},
    };
    for (const Case& c : cases) {
        auto g = recording_geometry(c.monitor, c.frame_width, c.frame_height, c.wanted);
        // The clipped row keeps 1920 to 2200 of 1800 to 2200 and 1000 to 1080 of 1000 to 1200, so
        // 280x80 at x 0. It must still succeed.
        ASSERT_TRUE(g) << c.what << ": " << g.error();
        EXPECT_TRUE(same(g->crop, c.crop)) << c.what << ": crop " << text(g->crop) << ", expected " << text(c.crop);
        EXPECT_EQ(g->width, c.width) << c.what;
        EXPECT_EQ(g->height, c.height) << c.what;
        // Every accepted row, scaled or not, must produce even output sides.
        EXPECT_EQ(g->width % 2, 0) << c.what;
        EXPECT_EQ(g->height % 2, 0) << c.what;
    }
}

// Each refusal must come back as an error carrying exactly its message. This covers an area off
// the monitor, a one-pixel width and a cast that reports a 0x0 frame.
TEST(RecordingGeometry, RefusesWhatCannotBeRecorded) {
    const LogicalRect monitor{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        int frame_width, frame_height;
        LogicalRect wanted;
        const char* error;
    } cases[] = {
        {"outside the cast monitor", 1920, 1080, {2000, 0, 100, 100}, "the rectangle lies outside the recorded monitor"},
        {"one pixel wide", 1920, 1080, {10, 10, 1, 100}, "the rectangle is too small to record"},
        {"no frame size", 0, 0, {10, 10, 100, 100}, "the screen cast has no picture size"},
    };
    for (const Case& c : cases) {
        auto g = recording_geometry(monitor, c.frame_width, c.frame_height, c.wanted);
        ASSERT_FALSE(g) << c.what;
        EXPECT_EQ(g.error(), c.error) << c.what;
    }
}

}  // namespace
