// The Wayland layer's parts that need no display: which GDK backends a
// session's environment allows and where an overlay goes among the monitors.
#include <gtest/gtest.h>

#include <string>

#include "platform/wayland/layer_overlay.h"
#include "platform/loader/session_kind.h"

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

// A test's override names the one desktop to open, whatever the session's
// variables say; a value that names none is refused, not ignored.
TEST(SessionKind, TheOverrideForcesOneDesktop) {
    struct Case {
        const char* forced;
        const char* wayland_display;
        const char* gdk_backend;
        const char* allowed;  // null: refused
    };
    const Case cases[] = {
        {nullptr, "wayland-0", nullptr, "wayland,x11"},  // no override: the session's choice
        {"", "wayland-0", "x11", "x11"},                 // empty counts as unset
        {"x11", "wayland-0", nullptr, "x11"},
        {"x11", "wayland-0", "wayland", "x11"},
        {"wayland", nullptr, nullptr, "wayland"},
        {"wayland", "wayland-0", "x11", "wayland"},
        {"Wayland", "wayland-0", nullptr, nullptr},
        {"x11,wayland", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.forced ? c.forced : "(unset)") + " / " +
                     (c.wayland_display ? c.wayland_display : "(unset)") + " / " +
                     (c.gdk_backend ? c.gdk_backend : "(unset)"));
        const auto allowed = gdk_backends_to_allow(c.forced, c.wayland_display, c.gdk_backend);
        ASSERT_EQ(allowed.ok(), c.allowed != nullptr);
        if (c.allowed != nullptr) {
            EXPECT_EQ(*allowed, c.allowed);
        } else {
            EXPECT_NE(allowed.error().find(c.forced), std::string::npos) << allowed.error();
        }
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

}  // namespace
}  // namespace ruvo::platform::gtk
