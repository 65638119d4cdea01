#pragma once
// The tool on an X11 desktop, where it reads the screen itself: stills and
// the frozen picture under the selection overlay through Xlib, videos grabbed
// the same way and encoded as they come (video.h). Success with no file written means the user cancelled an
// interactive selection.
#include "options.h"
#include "support/result.h"

ruvo::Status x11_capture(const Options& o);
