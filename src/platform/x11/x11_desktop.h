#pragma once
// What the program asks of the X desktop besides windows: whether the screen
// can be read, and which application is in front. Xlib work happens on the main
// thread, on GDK's connection, inside GDK's error traps.
#include <atomic>
#include <cairo.h>
#include <gdk/gdk.h>

#include "platform/gtk/main_queue.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

// X11 has no permission for reading the screen: access is there when the X
// display answers.
class X11Screen final : public Screen {
public:
    explicit X11Screen(MainQueue& queue) : queue_(queue) {}
    bool preflight_access() override;
    bool request_access() override { return preflight_access(); }

private:
    MainQueue& queue_;
    std::atomic<bool> display_answered_{false};
};

// The frontmost application: _NET_ACTIVE_WINDOW's _NET_WM_PID; activating a pid
// asks the window manager to activate that process's topmost window.
class X11FrontApp final : public FrontApp {
public:
    explicit X11FrontApp(MainQueue& queue) : queue_(queue) {}
    std::optional<std::int64_t> frontmost_pid() override;
    void activate(std::int64_t pid) override;

private:
    MainQueue& queue_;
};

// Main thread. Whether a compositing manager runs on the default screen (an
// owner of _NET_WM_CM_S<screen>): only then does a window with an alpha
// channel show what lies under it; without one it is drawn opaque. Asked
// afresh each time, as a compositor may come or go while the program runs.
bool compositing_manager_running();

// Main thread. Whether GDK's X server is Xwayland, the X side of a Wayland
// desktop, whose screen cannot be read through X.
bool x_server_is_xwayland();

// Main thread. A picture of what the screen shows in `area` (logical points of
// the root window), as a surface to paint at the area's top left in logical
// points; null when the screen cannot be read.
cairo_surface_t* grab_screen_area(const GdkRectangle& area);

}  // namespace ruvo::platform::gtk
