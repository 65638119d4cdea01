#include "x11_capture.h"

#include <gdk/gdkx.h>
// Xlib's macro `Status` would turn every ruvo::Status after it into an int.
#undef Status

#include "platform/x11/probe/xwayland_probe.h"
#include "png_writer.h"
#include "screens.h"
#include "video.h"
#include "x11_grab.h"
#include "x11_selection.h"

namespace {

Display* gdk_xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The part of the screen a still or a video covers: -R, else -m, else all of it.
ruvo::Result<PixelRect> target_rect(const Options& o) {
    const PixelRect root = root_rect(gdk_xdisplay());
    PixelRect wanted = root;
    if (o.rect) {
        wanted = to_physical(*o.rect, screen_scale());
    } else if (o.main_monitor) {
        auto monitor = main_monitor();
        if (!monitor) return ruvo::fail("no monitor found");
        wanted = monitor->physical;
    }
    const PixelRect on_screen = intersect(wanted, root);
    if (on_screen.width <= 0 || on_screen.height <= 0) return ruvo::fail("the rectangle lies outside the screen");
    return on_screen;
}

ruvo::Status capture_still(const Options& o) {
    auto rect = target_rect(o);
    if (!rect) return ruvo::fail(rect.error());
    auto image = grab_root(gdk_xdisplay(), *rect);
    if (!image) return ruvo::fail(image.error());
    return write_png_file(o.output, *image);
}

ruvo::Status capture_interactive(const Options& o) {
    auto monitor = monitor_under_pointer();
    if (!monitor) return ruvo::fail("no monitor found");
    const PixelRect on_screen = intersect(monitor->physical, root_rect(gdk_xdisplay()));
    if (on_screen.width <= 0 || on_screen.height <= 0) return ruvo::fail("the monitor lies outside the screen");
    // The picture is taken before the overlay shows, so the overlay is never in it.
    auto frozen = grab_root(gdk_xdisplay(), on_screen);
    if (!frozen) return ruvo::fail(frozen.error());
    auto area = select_area(*monitor, *frozen);
    if (!area) return {};  // cancelled: no file, like the system tool
    return write_png_file(o.output, frozen->crop(*area));
}

ruvo::Status capture_video(const Options& o) {
    auto rect = target_rect(o);
    if (!rect) return ruvo::fail(rect.error());
    return record_video(*rect, o.seconds, o.output);
}

}  // namespace

ruvo::Status x11_capture(const Options& o) {
    // Xwayland's root window is black where the Wayland desktop is: a picture
    // read from it would be shared as if it were the screen.
    if (ruvo::platform::x11::is_xwayland(gdk_xdisplay()))
        return ruvo::fail("the X display is Xwayland's, which shows nothing of the Wayland desktop: "
                          "capture through the Wayland session (--session wayland)");
    if (o.video) return capture_video(o);
    if (o.interactive) return capture_interactive(o);
    return capture_still(o);
}
