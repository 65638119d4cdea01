// screencapture: the program's stand-in for the system screenshot tool.
// A still picture on X11 (no -i, no -v) is taken here with Xlib alone, so the
// tool starts without GTK, GStreamer and the Wayland libraries; an X11
// recording without -i goes to screencapture-recorder (Xlib and the encoder);
// everything else, and what these paths cannot answer exactly as GDK would,
// to screencapture-desktop (hand_over.h).
// Exit 0 with the file written, or 0 with no file when the user cancelled an
// interactive selection; any failure exits 1 and leaves no file.
#include <sys/stat.h>

#include "hand_over.h"
#include "tool_run.h"
#include "x11/x11_still.h"

int main(int argc, char** argv) {
    const auto run = read_tool_run(argc, argv);
    if (!run) return 1;
    const Options& o = run->options;
    const Session session = run->session;
    if (session == Session::X11 && !o.video && !o.interactive) {
        // A picture of the screen is the user's alone: the file is created
        // readable by the user only.
        const mode_t before = umask(077);
        const StillOutcome still = x11_still_capture(o);
        if (still.kind == StillOutcome::Written) return 0;
        if (still.kind == StillOutcome::Failed) return tool_failed(still.error);
        umask(before);
    }
    if (session == Session::X11 && o.video && !o.interactive) return hand_over_to("screencapture-recorder", argv);
    return hand_over_to("screencapture-desktop", argv);
}
