#include "platform/wayland/layer_overlay.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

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

// The monitor under `area` on the window's display; none without monitors.
std::optional<OverlayPlace> place_on_display(GtkWindow* window, const GdkRectangle& area) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    std::vector<GdkRectangle> geometry(static_cast<std::size_t>(gdk_display_get_n_monitors(display)));
    for (std::size_t i = 0; i < geometry.size(); ++i) {
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, static_cast<int>(i)), &geometry[i]);
    }
    return overlay_place(area, geometry.data(), static_cast<int>(geometry.size()));
}

class LayerOverlays final : public OverlayPlacement {
public:
    bool place(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) override {
        const auto place = place_on_display(window, area);
        if (!place) return true;  // no monitor to put it on: the compositor decides
        GdkMonitor* monitor = gdk_display_get_monitor(gtk_widget_get_display(GTK_WIDGET(window)), place->monitor);
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, g_get_prgname());
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_monitor(window, monitor);
        // Placed from the monitor's top-left corner; -1: panels neither push
        // it aside nor keep it off their part of the monitor.
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, place->left);
        gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, place->top);
        gtk_layer_set_exclusive_zone(window, -1);
        gtk_layer_set_keyboard_mode(window, takes_keyboard ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE
                                                           : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        return true;
    }
};

}  // namespace

bool WindowOverlays::place(GtkWindow* window, const GdkRectangle& area, bool) {
    // The desktop places ordinary windows itself. One that covers a monitor
    // can still ask to fill that monitor.
    const auto place = place_on_display(window, area);
    if (place && place->covers_monitor) {
        gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(GTK_WIDGET(window)), place->monitor);
    }
    return true;
}

std::unique_ptr<OverlayPlacement> make_overlay_placement() {
    if (gtk_layer_is_supported()) return std::make_unique<LayerOverlays>();
    return std::make_unique<WindowOverlays>();
}

}  // namespace ruvo::platform::gtk
