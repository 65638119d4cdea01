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

std::optional<Status> WaylandDesktop::hand_over(const std::string& mime_type, std::span<const unsigned char> data,
                                               bool window_focused) const {
    if (auto copied = copy_with_wl_copy(mime_type, data, display_name_)) return copied;
    // Without wl-copy, GTK's own clipboard: the compositor takes it only
    // from the window that has the focus.
    if (window_focused) return std::nullopt;
    return fail("the clipboard needs wl-copy (wl-clipboard) while no window of the program has the focus");
}

std::optional<Status> WaylandDesktop::hand_over_text(const std::string& text, bool window_focused) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return hand_over("text/plain;charset=utf-8", {bytes, text.size()}, window_focused);
}

std::optional<Status> WaylandDesktop::hand_over_image(GdkPixbuf* picture, bool window_focused) {
    // Handed on as PNG, the form pasting applications ask for first.
    gchar* png = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(picture, &png, &size, "png", &error, "compression", "1", nullptr)) {
        return fail("could not encode the picture: " + take_message(error));
    }
    auto copied = hand_over("image/png", {reinterpret_cast<const unsigned char*>(png), size}, window_focused);
    g_free(png);
    return copied;
}

}  // namespace ruvo::platform::gtk
