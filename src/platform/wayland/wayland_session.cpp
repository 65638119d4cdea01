#include "platform/wayland/wayland_session.h"

#include "platform/gtk/gerror_text.h"
#include "platform/gtk/null_shortcuts.h"
#include "platform/wayland/portal_shortcuts.h"
#include "platform/wayland/wayland_clipboard.h"

namespace ruvo::platform::gtk {

WaylandDesktop::WaylandDesktop(GdkDisplay* display) : WaylandDesktop(display, make_overlay_placement()) {}

WaylandDesktop::WaylandDesktop(GdkDisplay* display, std::unique_ptr<OverlayPlacement> overlays)
    : display_name_(display != nullptr ? gdk_display_get_name(display) : ""), overlays_(std::move(overlays)) {}

std::unique_ptr<GlobalShortcuts> WaylandDesktop::global_shortcuts() {
    // Without a session bus the portal is out of reach: every shortcut is
    // refused with that reason.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        const std::string why = take_message(error);
        return std::make_unique<NullShortcuts>("global shortcuts need the desktop portal on the session bus: " +
                                               (why.empty() ? std::string("there is no session bus") : why));
    }
    auto shortcuts = std::make_unique<PortalShortcuts>(bus);
    g_object_unref(bus);
    return shortcuts;
}

bool WaylandDesktop::overlay_needs_backdrop(const GdkRectangle& area) {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && overlays_->needs_backdrop(display, area);
}

// Without the screen's picture (the screenshot failed), an overlay that
// covers the monitor is still full-screen there, so the area chosen on it is
// right; the user sees a plain grey under its page instead of the desktop.
cairo_surface_t* WaylandDesktop::see_through_backdrop(const GdkRectangle& area) {
    if (!overlay_needs_backdrop(area)) return nullptr;
    cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(grey);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    return grey;
}

std::optional<Status> WaylandDesktop::hand_over_text(const std::string& text, bool window_focused) {
    return hand_over_text_to_wayland(display_name_, text, window_focused);
}

std::optional<Status> WaylandDesktop::hand_over_image(GdkPixbuf* picture, bool window_focused) {
    return hand_over_image_to_wayland(display_name_, picture, window_focused);
}

}  // namespace ruvo::platform::gtk
