/*
 * Reads monitors from the default GDK display and turns each into a MonitorArea: its geometry in
 * logical points, and the same rectangle multiplied by the monitor's integer scale factor as
 * pixels. Finding the pointer's monitor falls back to the main monitor, and that falls back to the
 * first monitor listed.
 */
#include "screens.h"

#include <gtk/gtk.h>

namespace {

MonitorArea describe(GdkMonitor* monitor) {
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    MonitorArea area;
    area.scale = gdk_monitor_get_scale_factor(monitor);
    area.logical = LogicalRect{double(g.x), double(g.y), double(g.width), double(g.height)};
    // Every side is multiplied by the scale: a monitor at x 1920, 1280 points wide, at scale 2
    // lies at pixel 3840 and is 2560 pixels wide.
    area.physical = PixelRect{g.x * area.scale, g.y * area.scale, g.width * area.scale, g.height * area.scale};
    return area;
}

}  // namespace

int screen_scale() { return gdk_window_get_scale_factor(gdk_get_default_root_window()); }

std::optional<MonitorArea> main_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    return describe(monitor);
}

std::optional<MonitorArea> monitor_under_pointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer != nullptr) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return describe(monitor);
    }
    return main_monitor();
}
