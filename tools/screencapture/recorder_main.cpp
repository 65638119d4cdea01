// screencapture-recorder: a recording on X11 without -i, started by
// screencapture in its place. Xlib and the encoder only, so that the
// recording's first frame is not kept waiting for a toolkit to load; the
// area is read as the still path reads it, and what that cannot tell goes to
// screencapture-desktop.
#include <sys/stat.h>

#include "hand_over.h"
#include "tool_run.h"
#include "x11/video.h"
#include "x11/x11_still.h"

int main(int argc, char** argv) {
    const auto run = read_tool_run(argc, argv);
    if (!run) return 1;
    const Options& o = run->options;
    if (run->session != Session::X11 || !o.video || o.interactive) return hand_over_to("screencapture-desktop", argv);

    PixelRect area;
    const StillOutcome target = x11_recording_target(o, area);
    if (target.kind == StillOutcome::Failed) return tool_failed(target.error);
    if (target.kind == StillOutcome::NeedsDesktop) return hand_over_to("screencapture-desktop", argv);
    // A recording of the screen is the user's alone.
    umask(077);
    const ruvo::Status recorded = record_video(area, o.seconds, o.output);
    return recorded ? 0 : tool_failed(recorded.error());
}
