/*
 * The selection overlay's window and event handlers, shared by both desktop paths. build stores
 * the caller's picture, its origin and scale in the Overlay, wraps the frozen pixels in a cairo
 * image surface, and connects each window signal to a handler that gets the Overlay back as its
 * data. A left press starts a drag in logical window points, motion moves its far corner, and a
 * release turns the drag into pixels of the caller's picture and stores them in the shared
 * Selection. Esc, closing the window and any other button clear or skip the answer; every ending
 * calls gtk_main_quit, so the caller's gtk_main returns and it reads Selection::result.
 */
#include "selection_overlay.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stop_request.h"

namespace {

void finish(Overlay&) { gtk_main_quit(); }

// The dragged area in pixels of the caller's picture; empty sides give none.
std::optional<PixelRect> dragged_pixels(const Overlay& o) {
    // Window points are multiplied by the scale, rounded to pixel edges and held within this
    // overlay's picture; e.g. at scale 2 a drag from x 10.3 to 50.6 gives left 21 and right 101, a
    // width of 80 pixels.
    auto clamp = [](long v, int max) { return static_cast<int>(std::clamp<long>(v, 0, max)); };
    const int left = clamp(std::lround(std::min(o.x0, o.x1) * o.scale), o.frozen.width);
    const int right = clamp(std::lround(std::max(o.x0, o.x1) * o.scale), o.frozen.width);
    const int top = clamp(std::lround(std::min(o.y0, o.y1) * o.scale), o.frozen.height);
    const int bottom = clamp(std::lround(std::max(o.y0, o.y1) * o.scale), o.frozen.height);
    // A plain click, or a drag that lies wholly outside the picture after clamping, has an empty
    // side and gives none.
    if (right <= left || bottom <= top) return std::nullopt;
    // Adding the origin moves the area from this overlay's part into the caller's whole picture.
    return PixelRect{o.origin.x + left, o.origin.y + top, right - left, bottom - top};
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    cairo_save(cr);
    // Scaling by 1/scale paints the picture's pixels at their logical size, so a scale-2 picture
    // 3840 pixels wide fills 1920 points; the restore keeps the veil and frame in plain window
    // points.
    cairo_scale(cr, 1.0 / o.scale, 1.0 / o.scale);
    cairo_set_source_surface(cr, o.picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    const double sx = std::min(o.x0, o.x1), sy = std::min(o.y0, o.y1);
    const double sw = std::fabs(o.x1 - o.x0), sh = std::fabs(o.y1 - o.y0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    // With the even-odd rule the second rectangle cuts a hole in the first, so during a drag the
    // chosen area shows undimmed and the rest of the window stays veiled; without a drag the whole
    // window is veiled.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    if (o.dragging) cairo_rectangle(cr, sx, sy, sw, sh);
    cairo_fill(cr);

    if (o.dragging) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1);
        // Moving the corner onto half a point puts the 1-point line on pixel centres, so it draws
        // sharp instead of spread over two pixels.
        cairo_rectangle(cr, std::floor(sx) + 0.5, std::floor(sy) + 0.5, std::round(sw), std::round(sh));
        cairo_stroke(cr);
        char label[64];
        // The label gives the area's size in logical points, not in the picture's pixels, and sits
        // just below and right of the area.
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
    // Both corners start at the press, so the area is empty until the pointer moves.
    o.dragging = true;
    o.x0 = o.x1 = event->x;
    o.y0 = o.y1 = event->y;
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    // The motion mask reports the pointer without any button held; only a drag begun by a left
    // press on this overlay follows it.
    if (!o.dragging) return TRUE;
    o.x1 = event->x;
    o.y1 = event->y;
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    // Releases of other buttons, and a release without a press on this overlay, change nothing.
    if (event->button != GDK_BUTTON_PRIMARY || !o.dragging) return TRUE;
    o.x1 = event->x;
    o.y1 = event->y;
    o.dragging = false;
    // All overlays of one selection share this Selection, so the last finished drag is the answer.
    o.selection->result = dragged_pixels(o);
    // A click without a drag chooses nothing: keep waiting for a real drag.
    if (o.selection->result) finish(o);
    // The drag has ended, so the redraw removes the frame and label and veils the whole window
    // again.
    gtk_widget_queue_draw(o.window);
    return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    if (event->keyval == GDK_KEY_Escape) {
        // Any other key is swallowed as well, since the handler returns TRUE for every key.
        o.selection->result.reset();
        finish(o);
    }
    return TRUE;
}

// Closing the window counts as a cancel; returning TRUE stops GTK from destroying it, which the
// Overlay's destructor does.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& o = *static_cast<Overlay*>(data);
    o.selection->result.reset();
    finish(o);
    return TRUE;
}

}  // namespace

Overlay::~Overlay() {
    // The window goes before the surface, because its draw handler paints from that surface.
    if (window != nullptr) gtk_widget_destroy(window);
    if (picture != nullptr) cairo_surface_destroy(picture);
}

// A polling callback: it stays installed until stop_requested() turns true, then quits the main
// loop once and removes itself; it does not touch the selection's result.
gboolean quit_on_stop(gpointer) {
    if (!stop_requested()) return G_SOURCE_CONTINUE;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void build(Overlay& o, Selection& selection, const Image& frozen, const PixelRect& origin, double scale,
           GtkWindowType type) {
    o.selection = &selection;
    o.frozen = frozen;
    o.origin = origin;
    o.scale = scale;
    // The surface uses the picture's pixels directly; stride counts 32-bit pixels, so it is
    // multiplied by 4 for cairo's bytes per row, and RGB24 reads 0x00RRGGBB with the top byte
    // ignored.
    o.picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frozen.pixels)), CAIRO_FORMAT_RGB24,
        frozen.width, frozen.height, static_cast<int>(frozen.stride * 4));
    o.window = gtk_window_new(type);
    gtk_window_set_title(GTK_WINDOW(o.window), "screencapture");
    // App-paintable leaves all painting to on_draw, which covers the whole window with the picture
    // and the veil.
    gtk_widget_set_app_paintable(o.window, TRUE);
    gtk_widget_add_events(o.window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(o.window, "draw", G_CALLBACK(on_draw), &o);
    g_signal_connect(o.window, "button-press-event", G_CALLBACK(on_press), &o);
    g_signal_connect(o.window, "motion-notify-event", G_CALLBACK(on_motion), &o);
    g_signal_connect(o.window, "button-release-event", G_CALLBACK(on_release), &o);
    g_signal_connect(o.window, "key-press-event", G_CALLBACK(on_key), &o);
    g_signal_connect(o.window, "delete-event", G_CALLBACK(on_delete), &o);
}
