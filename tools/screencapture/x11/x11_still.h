#pragma once
// A still picture on X11 with Xlib alone (no -i, no -v): the whole screen,
// the primary monitor (-m) or a rectangle (-R, logical points), read as GDK
// would read them but without loading a toolkit, so the tool is done before
// GTK would have started. What it cannot tell without GDK's own view of the
// screen (several monitors and none primary, a scale it cannot read) it
// leaves to the full tool.
#include <string>

#include "options.h"

struct StillOutcome {
    enum Kind { Written, Failed, NeedsDesktop } kind = Failed;
    std::string error;  // Failed: why; NeedsDesktop: what it could not tell
};

StillOutcome x11_still_capture(const Options& o);

// The physical rectangle a recording without -i covers, read the same way:
// Written (with `target` set), Failed, or NeedsDesktop.
StillOutcome x11_recording_target(const Options& o, PixelRect& target);
