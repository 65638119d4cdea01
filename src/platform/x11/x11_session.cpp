#include "platform/x11/x11_session.h"

#include "platform/x11/x11_includes.h"
#include "platform/x11/x11_key_labels.h"
#include "platform/x11/x11_shortcuts.h"

namespace ruvo::platform::gtk {

std::unique_ptr<GlobalShortcuts> X11Desktop::global_shortcuts() { return std::make_unique<X11Shortcuts>(); }

std::unique_ptr<KeyLabels> X11Desktop::key_labels() {
    return std::make_unique<X11KeyLabels>(gdk_display_get_default());
}

// Without a compositing manager a see-through window would be drawn opaque
// (black where the page is clear): the picture of the screen under it, taken
// just before it shows, stands in for the desktop. With one, nothing is
// painted and the desktop itself shows through.
cairo_surface_t* X11Desktop::see_through_backdrop(const GdkRectangle& area) {
    return compositing_manager_running() ? nullptr : grab_screen_area(area);
}

// A focused overlay holds the keyboard for as long as it is mapped: keys then
// reach its page even where the window manager gives the focus elsewhere (a
// window that opens meanwhile) or refuses it.
bool X11Desktop::grab_keyboard(GtkWidget* overlay) {
    GdkWindow* gdk_window = gtk_widget_get_window(overlay);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(overlay));
    // Another client's grab refuses ours; the window's focus alone then has to do.
    return gdk_window != nullptr && seat != nullptr &&
           gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr,
                         nullptr) == GDK_GRAB_SUCCESS;
}

void X11Desktop::present(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // The current server time, not the time of the last event GDK saw (a
    // global shortcut arrives on another connection): a window manager lets
    // a window that maps with, or asks with, a stale time take no focus.
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        const guint32 now = gdk_x11_get_server_time(gdk_window);
        // A hidden window is only mapped, carrying the time, which lets the
        // window manager focus it as it maps; the focus request itself goes
        // out once it is shown, with the same time (without a window manager
        // nobody else would give it the focus).
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present_with_time(window, now);
        gtk_window_present_with_time(window, now);
    } else {
        gtk_window_present(window);
    }
}

Result<Point> X11Desktop::pointer_position() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail("the pointer's position is not known");
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
        return fail("the pointer is on another screen");
    }
    return Point{static_cast<double>(root_x), static_cast<double>(root_y)};
}

// The tray window gets the name on the X window itself (its WM_CLASS);
// naming the GtkStatusIcon instead would unrealize and re-show its window.
GtkStatusIcon* X11Desktop::new_tray_icon(const char* name) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is GTK 3's only XEmbed tray icon
    GtkStatusIcon* icon = gtk_status_icon_new();
    const guint32 tray_window = gtk_status_icon_get_x11_window_id(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkDisplay* display = gdk_display_get_default();
    if (name == nullptr || tray_window == 0 || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return icon;
    XClassHint names{const_cast<char*>(name), const_cast<char*>(name)};
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), tray_window, &names);
    return icon;
}

}  // namespace ruvo::platform::gtk
