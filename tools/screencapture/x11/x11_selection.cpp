/*
 * Shows the selection overlay with the frozen picture in a popup window over one monitor and runs
 * a GTK main loop until the overlay ends it, then returns the chosen rectangle, or nothing when
 * cancelled. The map-event handler grabs pointer and keyboard and, when the grab is refused,
 * retries from a 50 ms timeout whose user data is the Overlay's address.
 */
#include "x11_selection.h"

#include <gtk/gtk.h>

#include "selection_overlay.h"

namespace {

// Pointer and keyboard come to the overlay alone, so Esc works without a
// window manager giving it the focus. Another client may hold a grab for a
// moment; try again for a second before going on without one.
gboolean try_grab(gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    GdkWindow* window = gtk_widget_get_window(o.window);
    if (window == nullptr) return G_SOURCE_REMOVE;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkCursor* cursor = gdk_cursor_new_for_display(display, GDK_CROSSHAIR);
    const GdkGrabStatus status = gdk_seat_grab(gdk_display_get_default_seat(display), window, GDK_SEAT_CAPABILITY_ALL,
                                               FALSE, cursor, nullptr, nullptr, nullptr);
    g_object_unref(cursor);
    // 20 attempts 50 ms apart make up the one second of retries; after that the overlay goes on
    // without a grab.
    if (status == GDK_GRAB_SUCCESS || ++o.grab_attempts >= 20) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

gboolean on_map_grab(GtkWidget*, GdkEvent*, gpointer data) {
    if (try_grab(data) == G_SOURCE_CONTINUE) g_timeout_add(50, try_grab, data);
    return FALSE;
}

}  // namespace

std::optional<PixelRect> select_area(const MonitorArea& monitor, const Image& frozen) {
    Selection selection;
    {
        Overlay o;
        // A popup window is not placed by a window manager, so its position and size are set here
        // from the monitor's logical bounds.
        build(o, selection, frozen, PixelRect{0, 0, frozen.width, frozen.height}, monitor.scale, GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(o.window), static_cast<int>(monitor.logical.x),
                        static_cast<int>(monitor.logical.y));
        gtk_window_set_default_size(GTK_WINDOW(o.window), static_cast<int>(monitor.logical.width),
                                    static_cast<int>(monitor.logical.height));
        gtk_widget_set_size_request(o.window, static_cast<int>(monitor.logical.width),
                                    static_cast<int>(monitor.logical.height));
        g_signal_connect(o.window, "map-event", G_CALLBACK(on_map_grab), &o);
        gtk_widget_show_all(o.window);

        gtk_main();

        // The retry timeout holds the Overlay's address, so it must go before the Overlay leaves
        // this scope.
        g_source_remove_by_user_data(&o);
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    }
    // Syncing makes the ungrab and the overlay's removal reach the server before the caller goes
    // on.
    gdk_display_sync(gdk_display_get_default());
    return selection.result;
}
