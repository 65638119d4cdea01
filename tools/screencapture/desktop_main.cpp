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

#include <cstdlib>

#include "portal/portal_capture.h"
#include "stop_request.h"
#include "tool_run.h"
#include "wlroots/screencopy_capture.h"
#include "x11/x11_capture.h"

int main(int argc, char** argv) {
    const auto run = read_tool_run(argc, argv);
    if (!run) return 1;
    const Options& o = run->options;

    // A picture of the screen is the user's alone: every file written here or
    // by the recorders below is created readable by the user only.
    umask(077);

    // No accessibility bus for a window that lives a few seconds.
    setenv("NO_AT_BRIDGE", "1", 0);
    const bool wayland = run->session == Session::Wayland;
    // GDK_BACKEND, when set (the program may run on Xwayland with
    // GDK_BACKEND=x11), would rule out the session chosen here.
    setenv("GDK_BACKEND", wayland ? "wayland" : "x11", 1);
    gdk_set_allowed_backends(wayland ? "wayland" : "x11");
    if (!gtk_init_check(nullptr, nullptr)) return tool_failed("cannot open the display");

    if (wayland) {
        // The compositor's own screen copies where it offers them; the portal
        // only where it does not (GNOME, KDE).
        watch_stop_signals();
        if (auto copied = capture_by_screencopy(o)) return *copied ? 0 : tool_failed(copied->error());
    }
    const ruvo::Status done = wayland ? portal_capture(o) : x11_capture(o);
    return done ? 0 : tool_failed(done.error());
}
