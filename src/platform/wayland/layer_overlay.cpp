#include "platform/wayland/layer_overlay.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstring>
#include <vector>

namespace ruvo::platform::gtk {

namespace {

bool contains(const GdkRectangle& r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

std::optional<OverlayPlace> overlay_place(const GdkRectangle& area, const GdkRectangle* monitors, int count) {
    if (count <= 0) return std::nullopt;
    int chosen = -1;
    const int centre_x = area.x + area.width / 2, centre_y = area.y + area.height / 2;
    for (int i = 0; i < count && chosen < 0; ++i) {
        if (contains(monitors[i], centre_x, centre_y)) chosen = i;
    }
    for (int i = 0; i < count && chosen < 0; ++i) {
        if (contains(monitors[i], area.x, area.y)) chosen = i;
    }
    if (chosen < 0) chosen = 0;
    const GdkRectangle& monitor = monitors[chosen];
    OverlayPlace place;
    place.monitor = chosen;
    place.left = area.x - monitor.x;
    place.top = area.y - monitor.y;
    place.covers_monitor = area.x <= monitor.x && area.y <= monitor.y &&
                           area.x + area.width >= monitor.x + monitor.width &&
                           area.y + area.height >= monitor.y + monitor.height;
    return place;
}

namespace {

// The monitor under `area` on the display; none without monitors.
std::optional<OverlayPlace> place_on_display(GdkDisplay* display, const GdkRectangle& area) {
    std::vector<GdkRectangle> geometry(static_cast<std::size_t>(gdk_display_get_n_monitors(display)));
    for (std::size_t i = 0; i < geometry.size(); ++i) {
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, static_cast<int>(i)), &geometry[i]);
    }
    return overlay_place(area, geometry.data(), static_cast<int>(geometry.size()));
}

// An overlay that covers a monitor follows the size the desktop gives it,
// not the size of the monitor it was asked for: its page fills the window.
void follow_the_desktops_size(GtkWindow* window) {
    gtk_window_set_resizable(window, TRUE);
    if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_set_size_request(page, -1, -1);
}

class LayerOverlays final : public OverlayPlacement {
public:
    bool place(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) override {
        const auto place = place_on_display(gtk_widget_get_display(GTK_WIDGET(window)), area);
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, g_get_prgname());
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        // -1: panels neither push it aside nor keep it off their part of the monitor.
        gtk_layer_set_exclusive_zone(window, -1);
        gtk_layer_set_keyboard_mode(window, takes_keyboard ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                                           : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        if (!place || place->covers_monitor) {
            // No output named: the compositor shows it on the output the user
            // is on (where the focus is), which a client cannot know, and
            // stretches it over that whole output.
            for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                              GTK_LAYER_SHELL_EDGE_BOTTOM}) {
                gtk_layer_set_anchor(window, edge, TRUE);
            }
            follow_the_desktops_size(window);
            return true;
        }
        // A smaller overlay (the indicator beside an area already chosen) goes
        // on the monitor of that area, placed from its top-left corner.
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        gtk_layer_set_monitor(window, gdk_display_get_monitor(display, place->monitor));
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, place->left);
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, place->top);
        return true;
    }

    // The compositor shows the desktop through a layer surface's clear parts.
    bool needs_backdrop(GdkDisplay*, const GdkRectangle&) override { return false; }
};

}  // namespace

bool WindowOverlays::place(GtkWindow* window, const GdkRectangle& area, bool) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const auto place = place_on_display(display, area);
    // A smaller overlay: the desktop places ordinary windows itself.
    if (!place || !place->covers_monitor) return true;
    // One that covers a monitor: full-screen there, so that its points are
    // the monitor's. A monitor-sized ordinary window would go where the
    // desktop likes (GNOME: below its top bar), and a Wayland client never
    // learns where, so an area chosen on it would land off by that much.
    follow_the_desktops_size(window);
    gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(GTK_WIDGET(window)), place->monitor);
    return true;
}

// A full-screen window's see-through parts are painted black (GNOME), so an
// overlay that covers a monitor shows the screen only as a picture of it.
bool WindowOverlays::needs_backdrop(GdkDisplay* display, const GdkRectangle& area) {
    const auto place = place_on_display(display, area);
    return place && place->covers_monitor;
}

namespace {

// Whether the compositor announces the layer-shell global, read from its
// registry on a queue of our own. Asked before gtk_layer_is_supported(),
// which prints a warning on standard error where the global is missing
// (GNOME), although a plain window is a fine answer there.
bool compositor_offers_layer_shell() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return false;
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    wl_event_queue* queue = wl_display_create_queue(connection);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(connection));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    static const wl_registry_listener listener = {
        [](void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(found) = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    bool found = false;
    wl_registry_add_listener(registry, &listener, &found);
    const bool answered = wl_display_roundtrip_queue(connection, queue) >= 0;
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    return answered && found;
}

}  // namespace

std::unique_ptr<OverlayPlacement> make_overlay_placement() {
    if (compositor_offers_layer_shell() && gtk_layer_is_supported()) return std::make_unique<LayerOverlays>();
    return std::make_unique<WindowOverlays>();
}

}  // namespace ruvo::platform::gtk
