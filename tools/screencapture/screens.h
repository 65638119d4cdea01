#pragma once
// Monitors and the scale between logical points and physical pixels, as GDK
// reports them on X11 (one scale for the whole screen).
#include <optional>

#include "image.h"
#include "options.h"

struct MonitorArea {
    LogicalRect logical;  // points
    PixelRect physical;   // pixels of the root window
    int scale = 1;
};

int screen_scale();

// The primary monitor, or the first one when none is marked primary.
std::optional<MonitorArea> main_monitor();

// The monitor under the mouse pointer, else the main one.
std::optional<MonitorArea> monitor_under_pointer();
