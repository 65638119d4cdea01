/*
 * Shows a frozen picture in full-screen overlay windows and lets the user drag a rectangle over
 * it, giving that rectangle in the caller's picture pixels, or nothing when cancelled. Every
 * overlay of one call points to a shared Selection that holds the answer, and the GTK signal
 * handlers each get their Overlay as user data. Any handler that ends the choice calls
 * gtk_main_quit, so the gtk_main in the public function returns and reads the answer. On X11 one
 * popup covers one monitor and grabs the seat; on a layer-shell compositor there is one overlay
 * per monitor, each showing its own crop of the desktop picture.
 */
#include "selection.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "portal/desktop_picture.h"
#include "stop_request.h"

namespace {

// What all overlays of one selection share: the answer, and the end of it.
struct Selection {
    // Set by a finished drag; left empty or reset by Esc, closing the window, a stop request or a
    // click without a drag.
    std::optional<PixelRect> result;
};

struct Overlay {
    Selection* selection = nullptr;
    Image frozen;             // this overlay's part of the picture
    PixelRect origin;         // where that part lies in the caller's picture
    double scale = 1;         // its pixels per logical point
    cairo_surface_t* picture = nullptr;
    GtkWidget* window = nullptr;
    bool dragging = false;
    // x0, y0 is where the press happened and x1, y1 follows the pointer, so either pair may be the
    // smaller one.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // window coordinates, logical points
    // Counted by try_grab, which stops retrying after the 20th attempt.
    int grab_attempts = 0;

    ~Overlay() {
        if (window != nullptr) gtk_widget_destroy(window);
        if (picture != nullptr) cairo_surface_destroy(picture);
    }
};

// All overlays share one gtk_main, so one overlay finishing ends the selection on every monitor.
void finish(Overlay&) { gtk_main_quit(); }

// The dragged area in pixels of the caller's picture; empty sides give none.
std::optional<PixelRect> dragged_pixels(const Overlay& o) {
    // Clamping is done in long before narrowing, so a drag past the window's edge stops at 0 or
    // the picture's side.
    auto clamp = [](long v, int max) { return static_cast<int>(std::clamp<long>(v, 0, max)); };
    // Points become pixels rounded to the nearest: at scale 2, x0 10.3 and x1 5 give left 10 and
    // right 21, so 11 pixels wide, then shifted by origin.
    const int left = clamp(std::lround(std::min(o.x0, o.x1) * o.scale), o.frozen.width);
    const int right = clamp(std::lround(std::max(o.x0, o.x1) * o.scale), o.frozen.width);
    const int top = clamp(std::lround(std::min(o.y0, o.y1) * o.scale), o.frozen.height);
    const int bottom = clamp(std::lround(std::max(o.y0, o.y1) * o.scale), o.frozen.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return PixelRect{o.origin.x + left, o.origin.y + top, right - left, bottom - top};
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    cairo_save(cr);
    // Drawing at 1/scale lets a picture of scale pixels per point fill the window, which is
    // measured in points.
    cairo_scale(cr, 1.0 / o.scale, 1.0 / o.scale);
    cairo_set_source_surface(cr, o.picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    const double sx = std::min(o.x0, o.x1), sy = std::min(o.y0, o.y1);
    const double sw = std::fabs(o.x1 - o.x0), sh = std::fabs(o.y1 - o.y0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    // With even-odd filling, the drag rectangle inside the full window is left out of the shade,
    // so only the outside darkens.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    if (o.dragging) cairo_rectangle(cr, sx, sy, sw, sh);
    cairo_fill(cr);

    if (o.dragging) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1);
        // The half-point offset puts the 1-point line on whole points instead of blurring across
        // two.
        cairo_rectangle(cr, std::floor(sx) + 0.5, std::floor(sy) + 0.5, std::round(sw), std::round(sh));
        cairo_stroke(cr);
        char label[64];
        // The label gives the drag's width and height in logical points, rounded.
        std::snprintf(label, sizeof label, "%ld \xC3\x97 %ld", std::lround(sw), std::lround(sh));
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, sx + sw + 6, sy + sh + 16);
        cairo_show_text(cr, label);
    }
    return TRUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    if (event->type != GDK_BUTTON_PRESS) return TRUE;  // double clicks arrive as presses too
    if (event->button != GDK_BUTTON_PRIMARY) {
        finish(o);  // a right click, or any other button: cancel
        return TRUE;
    }
    // Both corners start at the press point, so the rectangle is empty until the pointer moves.
    o.dragging = true;
    o.x0 = o.x1 = event->x;
    o.y0 = o.y1 = event->y;
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    if (!o.dragging) return TRUE;
    o.x1 = event->x;
    o.y1 = event->y;
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    // A release without a press on this overlay, or of another button, leaves the state as it is.
    if (event->button != GDK_BUTTON_PRIMARY || !o.dragging) return TRUE;
    o.x1 = event->x;
    o.y1 = event->y;
    o.dragging = false;
    // A click gives an empty rectangle here, which also clears any earlier answer.
    o.selection->result = dragged_pixels(o);
    // A click without a drag chooses nothing: keep waiting for a real drag.
    if (o.selection->result) finish(o);
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    if (event->keyval == GDK_KEY_Escape) {
        o.selection->result.reset();
        finish(o);
    }
    return TRUE;
}

// Returning TRUE stops GTK destroying the window itself; the Overlay's destructor does that.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    o.selection->result.reset();
    finish(o);
    return TRUE;
}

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
    // The first attempt, made at map time, counts too, so with the 50 ms retries the grab is tried
    // for about a second.
    if (status == GDK_GRAB_SUCCESS || ++o.grab_attempts >= 20) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

gboolean on_map_grab(GtkWidget*, GdkEvent*, gpointer data) {
    if (try_grab(data) == G_SOURCE_CONTINUE) g_timeout_add(50, try_grab, data);
    // FALSE lets other map-event handlers run as well.
    return FALSE;
}

// A layer surface gets the keyboard from the compositor; the cross-hair is
// its own cursor.
gboolean on_map_cursor(GtkWidget*, GdkEvent*, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    GdkWindow* window = gtk_widget_get_window(o.window);
    GdkCursor* cursor = gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_CROSSHAIR);
    gdk_window_set_cursor(window, cursor);
    g_object_unref(cursor);
    return FALSE;
}

// A SIGINT or SIGTERM ends the selection as Esc does.
gboolean quit_on_stop(gpointer) {
    // Polled every 100 ms by select_area_on_layers, whose loop would not otherwise see the signal.
    if (!stop_requested()) return G_SOURCE_CONTINUE;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// The window of an overlay showing `frozen` at `scale` pixels per point, its
// events wired; not yet shown.
void build(Overlay& o, Selection& selection, const Image& frozen, const PixelRect& origin, double scale,
           GtkWindowType type) {
    o.selection = &selection;
    o.frozen = frozen;
    o.origin = origin;
    o.scale = scale;
    // Cairo wraps the caller's pixels without copying them, so they must outlive the overlay;
    // stride counts 32-bit pixels and Cairo wants bytes, hence times 4.
    o.picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frozen.pixels)), CAIRO_FORMAT_RGB24,
        frozen.width, frozen.height, static_cast<int>(frozen.stride * 4));
    o.window = gtk_window_new(type);
    gtk_window_set_title(GTK_WINDOW(o.window), "screencapture");
    gtk_widget_set_app_paintable(o.window, TRUE);
    // GDK_STRUCTURE_MASK is what brings the map-event the grab and cursor handlers wait for.
    gtk_widget_add_events(o.window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(o.window, "draw", G_CALLBACK(on_draw), &o);
    g_signal_connect(o.window, "button-press-event", G_CALLBACK(on_press), &o);
    g_signal_connect(o.window, "motion-notify-event", G_CALLBACK(on_motion), &o);
    g_signal_connect(o.window, "button-release-event", G_CALLBACK(on_release), &o);
    g_signal_connect(o.window, "key-press-event", G_CALLBACK(on_key), &o);
    g_signal_connect(o.window, "delete-event", G_CALLBACK(on_delete), &o);
}

}  // namespace

std::optional<PixelRect> select_area(const MonitorArea& monitor, const Image& frozen) {
    Selection selection;
    {
        Overlay o;
        // The origin is 0, 0, so the answer is in the frozen picture's own pixels.
        build(o, selection, frozen, PixelRect{0, 0, frozen.width, frozen.height}, monitor.scale, GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(o.window), static_cast<int>(monitor.logical.x),
                        static_cast<int>(monitor.logical.y));
        gtk_window_set_default_size(GTK_WINDOW(o.window), static_cast<int>(monitor.logical.width),
                                    static_cast<int>(monitor.logical.height));
        // The size request keeps the window from coming out smaller than the monitor.
        gtk_widget_set_size_request(o.window, static_cast<int>(monitor.logical.width),
                                    static_cast<int>(monitor.logical.height));
        g_signal_connect(o.window, "map-event", G_CALLBACK(on_map_grab), &o);
        gtk_widget_show_all(o.window);

        gtk_main();

        // A try_grab retry still pending would use this Overlay after the block ends, so it is
        // removed first.
        g_source_remove_by_user_data(&o);
        // Ungrabbing even when no grab was taken gives pointer and keyboard back to other clients.
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    }
    // Waits until the X server has taken the overlay down and released the grab, before the caller
    // goes on.
    gdk_display_sync(gdk_display_get_default());
    return selection.result;
}

bool layer_overlays_supported() { return gtk_layer_is_supported(); }

std::optional<PixelRect> select_area_on_layers(const Image& desktop, const LogicalRect& bounds) {
    GdkDisplay* display = gdk_display_get_default();
    Selection selection;
    // One scale for every overlay, from the desktop picture's width against the logical bounds.
    const double scale = desktop_scale(bounds, desktop.width);
    std::vector<std::unique_ptr<Overlay>> overlays;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        const PixelRect part = desktop_pixels(bounds, desktop.width, desktop.height,
                                              LogicalRect{double(g.x), double(g.y), double(g.width), double(g.height)});
        // A monitor outside the desktop picture gives an empty part and gets no overlay.
        if (part.width <= 0 || part.height <= 0) continue;
        auto& o = *overlays.emplace_back(std::make_unique<Overlay>());
        // The origin is the part's place in the desktop picture, so a drag on any monitor comes
        // back in desktop picture pixels.
        build(o, selection, desktop.crop(part), part, scale, GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(o.window);
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, "screencapture");
        gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
        gtk_layer_set_monitor(window, monitor);
        // Anchored to all four edges, the surface stretches over the whole monitor.
        for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                          GTK_LAYER_SHELL_EDGE_BOTTOM})
            gtk_layer_set_anchor(window, edge, TRUE);
        gtk_layer_set_exclusive_zone(window, -1);  // over panels too, not beside them
        // The overlay keeps the keyboard, so Esc reaches it.
        gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        g_signal_connect(o.window, "map-event", G_CALLBACK(on_map_cursor), &o);
        gtk_widget_show_all(o.window);
    }
    if (overlays.empty()) return std::nullopt;

    // The timer's user data is the Selection, so removing sources by that pointer below ends it.
    g_timeout_add(100, quit_on_stop, &selection);
    gtk_main();
    g_source_remove_by_user_data(&selection);
    // A stop request discards any rectangle already chosen.
    if (stop_requested()) selection.result.reset();

    // Destroying the overlays before the flush sends their removal to the compositor before
    // returning.
    overlays.clear();
    gdk_display_flush(display);
    return selection.result;
}
