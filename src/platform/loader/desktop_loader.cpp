#include "platform/loader/desktop_loader.h"

#include <gdk/gdkwayland.h>

#include <cstdlib>
#include <string>

#include "platform/loader/session_kind.h"
#include "platform/loader/xwayland_desktop.h"
#include "platform/wayland/wayland_session.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_session.h"

namespace ruvo::platform::gtk {

namespace {

bool named(const char* value) { return value != nullptr && value[0] != '\0'; }

// Why GDK could open none of the displays it was allowed.
std::string unopened(const std::string& backends) {
    const char* x11 = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if (backends == "x11") return std::string("cannot open display: ") + (named(x11) ? x11 : "DISPLAY is not set");
    // Without a name GDK's Wayland backend tries the compositor's default socket.
    const std::string wayland_name = named(wayland) ? wayland : "wayland-0";
    if (backends == "wayland") return "cannot open display: " + wayland_name;
    return "cannot open display: " + wayland_name + (named(x11) ? std::string(" or ") + x11 : std::string());
}

// The children inherit the program's environment: from here on it names the
// desktop the program opened. A name is only ever replaced, never added
// anew, once other threads may be reading the environment.
void hand_down(bool wayland) { ::setenv(chosen_desktop_variable, wayland ? "wayland" : "x11", 1); }

}  // namespace

Result<std::unique_ptr<Desktop>> open_desktop(MainQueue& queue) {
    auto backends = gdk_backends_to_allow(g_getenv(desktop_override_variable), g_getenv("WAYLAND_DISPLAY"),
                                          g_getenv("GDK_BACKEND"));
    if (!backends) return fail(backends.error());
    const bool wayland_first = backends->starts_with("wayland");
    hand_down(wayland_first);
    gdk_set_allowed_backends(backends->c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail(unopened(*backends));

    GdkDisplay* display = gdk_display_get_default();
    const bool wayland = display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
    note_opened_display(wayland);
    const bool nested = !wayland && x_server_is_xwayland();
    // The children read the screen where it is: on X11 (also where GDK fell
    // back to it from a Wayland display that did not open), or on the Wayland
    // desktop whose Xwayland the windows live on.
    const bool screen_on_wayland = wayland || nested;
    if (screen_on_wayland != wayland_first) hand_down(screen_on_wayland);
    if (wayland) return std::unique_ptr<Desktop>(std::make_unique<WaylandDesktop>(display));
    if (nested) {
        const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
        return std::unique_ptr<Desktop>(
            std::make_unique<XwaylandDesktop>(queue, named(wayland_display) ? wayland_display : ""));
    }
    return std::unique_ptr<Desktop>(std::make_unique<X11Desktop>(queue));
}

}  // namespace ruvo::platform::gtk
