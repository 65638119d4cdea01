/*
 * Runs the interactive area selection as one layer-shell overlay per monitor that overlaps the
 * frozen desktop picture, each overlay showing its monitor's crop of that picture. All overlays
 * share one Selection. gtk_main runs until the selection or a stop request ends it, with a 100 ms
 * timer handing the selection to quit_on_stop. The result is read only after the loop, and a stop
 * discards it.
 */
#include "layer_selection.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "desktop_picture.h"
#include "selection_overlay.h"
#include "stop_request.h"

namespace {

// A layer surface gets the keyboard from the compositor; the cross-hair is
// its own cursor.
gboolean on_map_cursor(GtkWidget*, GdkEvent*, gpointer data) {
    // The handler runs on map because the widget has a GdkWindow only once it is mapped; returning
    // FALSE lets other map handlers run too.
    auto& o = *static_cast<Overlay*>(data);
    GdkWindow* window = gtk_widget_get_window(o.window);
    GdkCursor* cursor = gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_CROSSHAIR);
    gdk_window_set_cursor(window, cursor);
    g_object_unref(cursor);
    return FALSE;
}

}  // namespace

bool layer_overlays_supported() { return gtk_layer_is_supported(); }

std::optional<PixelRect> select_area_on_layers(const Image& desktop, const LogicalRect& bounds) {
    GdkDisplay* display = gdk_display_get_default();
    Selection selection;
    // One scale serves every overlay because the whole picture has a single pixels-per-point
    // ratio, taken from its width.
    const double scale = desktop_scale(bounds, desktop.width);
    std::vector<std::unique_ptr<Overlay>> overlays;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        // The monitor's GDK geometry is in logical points, so it maps straight into the picture; a
        // monitor outside the bounds comes back with zero size.
        const PixelRect part = desktop_pixels(bounds, desktop.width, desktop.height,
                                              LogicalRect{double(g.x), double(g.y), double(g.width), double(g.height)});
        if (part.width <= 0 || part.height <= 0) continue;
        // Each Overlay sits behind a unique_ptr so its address stays fixed while the vector grows,
        // because the map-event handler is given &o.
        auto& o = *overlays.emplace_back(std::make_unique<Overlay>());
        build(o, selection, desktop.crop(part), part, scale, GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(o.window);
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "screencapture");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_monitor(window, monitor);
        for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                          GTK_LAYER_SHELL_EDGE_BOTTOM})
            gtk_layer_set_anchor(window, edge, TRUE);
        gtk_layer_set_exclusive_zone(window, -1);  // over panels too, not beside them
        // Exclusive keyboard mode makes key presses go to this surface rather than to the window
        // below.
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        g_signal_connect(o.window, "map-event", G_CALLBACK(on_map_cursor), &o);
        gtk_widget_show_all(o.window);
    }
    // When no monitor overlaps the picture, no window was shown and there is nothing to select.
    if (overlays.empty()) return std::nullopt;

    g_timeout_add(100, quit_on_stop, &selection);
    gtk_main();
    // The timer's data is &selection, so it must go before selection leaves scope.
    g_source_remove_by_user_data(&selection);
    if (stop_requested()) selection.result.reset();

    // The windows are destroyed before returning, and the flush makes the compositor drop the
    // surfaces now rather than at the next event.
    overlays.clear();
    gdk_display_flush(display);
    return selection.result;
}
