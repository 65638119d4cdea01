#pragma once
// The tool on a wlroots compositor that offers screencopy: stills, the area
// selection and recordings from copies of the outputs in shared memory, with
// no file anywhere but the one asked for. Elsewhere (GNOME, KDE) the desktop
// portal stays the way; RUVO_SCREENCAPTURE_PORTAL=1 in the environment keeps
// the portal on wlroots too.
#include <optional>

#include "options.h"
#include "support/result.h"

// The capture's outcome, or none when the compositor offers no screencopy
// (the portal's turn). Success with no file written means the user cancelled
// an interactive selection.
std::optional<ruvo::Status> capture_by_screencopy(const Options& o);
