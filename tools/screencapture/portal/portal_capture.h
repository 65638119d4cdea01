#pragma once
// The tool on a Wayland desktop, where a client cannot read the screen
// itself: stills through the desktop portal's Screenshot interface, videos
// through its ScreenCast interface and PipeWire. The same options and the
// same files as on X11. Success with no file written means the user
// cancelled an interactive selection.
#include "options.h"
#include "support/result.h"

// Any of the three, as the options ask; a SIGINT or SIGTERM ends a selection
// or a recording early.
ruvo::Status portal_capture(const Options& o);

ruvo::Status wayland_still(const Options& o);
ruvo::Status wayland_interactive(const Options& o);
ruvo::Status wayland_video(const Options& o);
