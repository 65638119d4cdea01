// screencapture-desktop: the screenshot tool with GTK and the desktop's
// libraries, on X11 (x11/), on wlroots compositors (screencopy, wlroots/) and
// elsewhere on Wayland (through the desktop portal, portal/). screencapture
// starts it for everything its light X11 still path does not do itself; it
// takes the same command line. This file only reads the options and hands
// them to the desktop's path.
// Exit 0 with the file written, or 0 with no file when the user cancelled an
// interactive selection; any failure exits 1 and leaves no file.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"
#include "portal/portal_capture.h"
#include "session.h"
#include "stop_request.h"
#include "wlroots/screencopy_capture.h"
#include "x11/x11_capture.h"

namespace {

int failed(const std::string& text) {
    std::fprintf(stderr, "screencapture: %s\n", text.c_str());
    return 1;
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
    const auto session = choose_session(o.session, std::getenv("RUVO_SESSION"), std::getenv("WAYLAND_DISPLAY"),
                                        std::getenv("GDK_BACKEND"));
    if (!session) return failed(session.error());

    // A picture of the screen is the user's alone: every file written here or
    // by the recorders below is created readable by the user only.
    umask(077);

    // No accessibility bus for a window that lives a few seconds.
    setenv("NO_AT_BRIDGE", "1", 0);
    const bool wayland = *session == Session::Wayland;
    // GDK_BACKEND, when set (the program may run on Xwayland with
    // GDK_BACKEND=x11), would rule out the session chosen here.
    setenv("GDK_BACKEND", wayland ? "wayland" : "x11", 1);
    gdk_set_allowed_backends(wayland ? "wayland" : "x11");
    if (!gtk_init_check(nullptr, nullptr)) return failed("cannot open the display");

    if (wayland) {
        // The compositor's own screen copies where it offers them; the portal
        // only where it does not (GNOME, KDE).
        watch_stop_signals();
        if (auto copied = capture_by_screencopy(o)) return *copied ? 0 : failed(copied->error());
    }
    const ruvo::Status done = wayland ? portal_capture(o) : x11_capture(o);
    return done ? 0 : failed(done.error());
}
