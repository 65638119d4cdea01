#pragma once
// Where the video overlays go: the chosen monitor in logical points, the
// rectangle to record, and the place of the recording indicator.
#include "capture/overlay_window.h"
#include "capture/pending.h"
#include "platform/platform.h"

namespace ruvo {

inline constexpr double INDICATOR_WIDTH = 210;
inline constexpr double INDICATOR_HEIGHT = 36;
inline constexpr double INDICATOR_MARGIN = 10;

// A monitor in logical points (physical position and size divided by its scale).
struct LogicalMonitor {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

LogicalMonitor logical_monitor(const platform::Monitor& monitor);

// The area chosen on the monitor's overlay, moved into screen coordinates and
// rounded to whole points (halves away from zero).
ScreenRect recording_rect(const LogicalMonitor& monitor, const Area& area);

// The indicator's rectangle: below the recorded area if it fits there, else
// above it, else inside it near its top edge; never closer than the margin to
// the monitor's left and right edges.
ScreenRect indicator_rect(const LogicalMonitor& monitor, const ScreenRect& recording);

}  // namespace ruvo
