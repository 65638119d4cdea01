// screencapture: the program's stand-in for the system screenshot tool, on
// X11 and on Wayland (through the desktop portal).
// Exit 0 with the file written, or 0 with no file when the user cancelled an
// interactive selection; any failure exits 1 and leaves no file.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"
#include "png_writer.h"
#include "screens.h"
#include "screencopy_capture.h"
#include "selection.h"
#include "session.h"
#include "stop_request.h"
#include "video.h"
#include "wayland_capture.h"
#include "x11_grab.h"

namespace {

int failed(const std::string& text) {
    std::fprintf(stderr, "screencapture: %s\n", text.c_str());
    return 1;
}

// The part of the screen a still or a video covers: -R, else -m, else all of it.
ruvo::Result<PixelRect> target_rect(const Options& o) {
    const PixelRect root = root_rect();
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

int capture_still(const Options& o) {
    auto rect = target_rect(o);
    if (!rect) return failed(rect.error());
    auto image = grab_root(*rect);
    if (!image) return failed(image.error());
    if (auto written = write_png_file(o.output, *image); !written) return failed(written.error());
    return 0;
}

int capture_interactive(const Options& o) {
    auto monitor = monitor_under_pointer();
    if (!monitor) return failed("no monitor found");
    const PixelRect on_screen = intersect(monitor->physical, root_rect());
    if (on_screen.width <= 0 || on_screen.height <= 0) return failed("the monitor lies outside the screen");
    // The picture is taken before the overlay shows, so the overlay is never in it.
    auto frozen = grab_root(on_screen);
    if (!frozen) return failed(frozen.error());
    auto area = select_area(*monitor, *frozen);
    if (!area) return 0;  // cancelled: no file, like the system tool
    if (auto written = write_png_file(o.output, frozen->crop(*area)); !written) return failed(written.error());
    return 0;
}

int on_wayland(const Options& o) {
    watch_stop_signals();
    if (auto copied = capture_by_screencopy(o)) return *copied ? 0 : failed(copied->error());
    const ruvo::Status done = o.video         ? wayland_video(o)
                              : o.interactive ? wayland_interactive(o)
                                              : wayland_still(o);
    return done ? 0 : failed(done.error());
}

int capture_video(const Options& o) {
    auto rect = target_rect(o);
    if (!rect) return failed(rect.error());
    if (auto recorded = record_video(*rect, o.seconds, o.output); !recorded) return failed(recorded.error());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.options) {
        std::fprintf(stderr, "screencapture: %s\n%s", parsed.error.c_str(), kUsage);
        return 1;
    }
    const Options& o = *parsed.options;

    // A picture of the screen is the user's alone: every file written here or
    // by ffmpeg below is created readable by the user only.
    umask(077);

    // No accessibility bus for a window that lives a few seconds.
    setenv("NO_AT_BRIDGE", "1", 0);
    const bool wayland = wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND"));
    gdk_set_allowed_backends(wayland ? "wayland" : "x11");
    if (!gtk_init_check(nullptr, nullptr)) return failed("cannot open the display");
    if (wayland) return on_wayland(o);

    if (o.video) return capture_video(o);
    if (o.interactive) return capture_interactive(o);
    return capture_still(o);
}
