#include "portal_capture.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

#include "area_dialog.h"
#include "desktop_picture.h"
#include "layer_selection.h"
#include "png_writer.h"
#include "portal_request.h"
#include "portal_screenshot.h"
#include "screencast.h"
#include "screens.h"
#include "stop_request.h"
#include "stream_recorder.h"

namespace {

std::vector<LogicalRect> monitor_rects() {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<LogicalRect> rects;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
        rects.push_back(LogicalRect{double(g.x), double(g.y), double(g.width), double(g.height)});
    }
    return rects;
}

bool contains(const LogicalRect& r, double x, double y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The desktop's picture through the portal, with the logical box it shows.
struct DesktopShot {
    Image picture;
    LogicalRect bounds;
};

// The whole desktop; none when the portal's dialog was cancelled.
ruvo::Result<std::optional<DesktopShot>> shoot_desktop(GDBusConnection* bus) {
    auto bounds = desktop_bounds(monitor_rects());
    if (!bounds) return ruvo::fail("no monitor found");
    auto shot = portal_screenshot(bus, false);
    if (!shot) return ruvo::fail(shot.error());
    if (!*shot) return std::optional<DesktopShot>{};
    return std::optional<DesktopShot>(DesktopShot{std::move(**shot), *bounds});
}

}  // namespace

ruvo::Status wayland_still(const Options& o) {
    auto bus = session_bus();
    if (!bus) return ruvo::fail(bus.error());
    auto shot = shoot_desktop(*bus);
    if (!shot) return ruvo::fail(shot.error());
    if (!*shot) return ruvo::fail("the screenshot was cancelled");
    const DesktopShot& desktop = **shot;

    LogicalRect wanted = desktop.bounds;
    if (o.rect) {
        wanted = *o.rect;
    } else if (o.main_monitor) {
        auto monitor = main_monitor();
        if (!monitor) return ruvo::fail("no monitor found");
        wanted = monitor->logical;
    }
    const PixelRect pixels = desktop_pixels(desktop.bounds, desktop.picture.width, desktop.picture.height, wanted);
    if (pixels.width <= 0 || pixels.height <= 0) return ruvo::fail("the rectangle lies outside the screen");
    return write_png_file(o.output, desktop.picture.crop(pixels));
}

ruvo::Status wayland_interactive(const Options& o) {
    auto bus = session_bus();
    if (!bus) return ruvo::fail(bus.error());
    // Where the desktop has its own area dialog (or no way for ours to
    // cover the screen), the user picks there.
    if (desktop_has_area_dialog(std::getenv("XDG_CURRENT_DESKTOP")) || !layer_overlays_supported()) {
        auto shot = portal_screenshot(*bus, true);
        if (!shot) return ruvo::fail(shot.error());
        if (!*shot) return {};  // cancelled: no file
        return write_png_file(o.output, **shot);
    }
    // Else the picture first, so the overlay is never in it, then our overlay
    // on every monitor to drag the area on.
    auto shot = shoot_desktop(*bus);
    if (!shot) return ruvo::fail(shot.error());
    if (!*shot) return {};
    const DesktopShot& desktop = **shot;
    auto area = select_area_on_layers(desktop.picture, desktop.bounds);
    if (!area) return {};  // cancelled: no file
    return write_png_file(o.output, desktop.picture.crop(*area));
}

ruvo::Status wayland_video(const Options& o) {
    auto bus = session_bus();
    if (!bus) return ruvo::fail(bus.error());
    const std::vector<LogicalRect> monitors = monitor_rects();
    if (monitors.empty()) return ruvo::fail("no monitor found");

    std::optional<LogicalRect> wanted = o.rect;
    if (!wanted && o.main_monitor) {
        auto monitor = main_monitor();
        if (!monitor) return ruvo::fail("no monitor found");
        wanted = monitor->logical;
    }

    auto cast = start_screencast(*bus, restore_token_file());
    if (!cast) return ruvo::fail(cast.error());

    // The cast monitor, where the portal does not say: the only one, else
    // the one under the middle of the area, which is what the user was asked
    // to pick.
    LogicalRect monitor = monitors.front();
    if (cast->area) {
        monitor = *cast->area;
    } else if (wanted) {
        for (const LogicalRect& m : monitors)
            if (contains(m, wanted->x + wanted->width / 2, wanted->y + wanted->height / 2)) monitor = m;
    }
    const LogicalRect area = wanted.value_or(monitor);
    const GeometryForFrames geometry = [&](int width, int height) {
        return recording_geometry(monitor, width, height, area);
    };
    return record_stream(cast->remote, cast->node, geometry, o.seconds, o.output);
}

ruvo::Status portal_capture(const Options& o) {
    watch_stop_signals();
    return o.video ? wayland_video(o) : o.interactive ? wayland_interactive(o) : wayland_still(o);
}
