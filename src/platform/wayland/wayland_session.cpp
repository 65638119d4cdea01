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

std::optional<Status> WaylandDesktop::hand_over_text(const std::string& text, bool window_focused) {
    return hand_over_text_to_wayland(display_name_, text, window_focused);
}

std::optional<Status> WaylandDesktop::hand_over_image(GdkPixbuf* picture, bool window_focused) {
    return hand_over_image_to_wayland(display_name_, picture, window_focused);
}

}  // namespace ruvo::platform::gtk
