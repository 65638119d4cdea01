// screencapture: the program's stand-in for the system screenshot tool.
// A still picture on X11 (no -i, no -v) is taken here with Xlib alone, so the
// tool starts without GTK, GStreamer and the Wayland libraries; an X11
// recording without -i goes to screencapture-recorder (Xlib and the encoder);
// everything else, and what these paths cannot answer exactly as GDK would,
// to screencapture-desktop (hand_over.h).
// Exit 0 with the file written, or 0 with no file when the user cancelled an
// interactive selection; any failure exits 1 and leaves no file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hand_over.h"
#include "options.h"
#include "session.h"
#include "x11/x11_still.h"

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
    if (!session) return tool_failed(session.error());
    if (*session == Session::X11 && !o.video && !o.interactive) {
        // A picture of the screen is the user's alone: the file is created
        // readable by the user only.
        const mode_t before = umask(077);
        const StillOutcome still = x11_still_capture(o);
        if (still.kind == StillOutcome::Written) return 0;
        if (still.kind == StillOutcome::Failed) return tool_failed(still.error);
        umask(before);
    }
    if (*session == Session::X11 && o.video && !o.interactive) return hand_over_to("screencapture-recorder", argv);
    return hand_over_to("screencapture-desktop", argv);
}
