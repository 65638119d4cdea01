/*
 * Converts a monitor to logical points, places the chosen area on screen in whole points, and
 * finds a spot on the monitor for the recording indicator.
 */
#include "capture/video_geometry.h"

#include <algorithm>
#include <cmath>

namespace ruvo {

LogicalMonitor logical_monitor(const platform::Monitor& monitor) {
    // For example, a monitor at x 2880 that is 5120 wide with scale 2 becomes left 1440, width
    // 2560.
    const double scale = monitor.scale_factor;
    return LogicalMonitor{monitor.x / scale, monitor.y / scale, monitor.width / scale, monitor.height / scale};
}

ScreenRect recording_rect(const LogicalMonitor& monitor, const Area& area) {
    // std::round rounds halves away from zero.
    return ScreenRect{std::round(monitor.left + area.x), std::round(monitor.top + area.y), std::round(area.width),
                       std::round(area.height)};
}

ScreenRect indicator_rect(const LogicalMonitor& monitor, const ScreenRect& rec) {
    // The right edge is clamped first, then the left, so on a monitor too narrow for both the left
    // margin wins.
    double x = std::min(rec.x, monitor.right() - INDICATOR_WIDTH - INDICATOR_MARGIN);
    x = std::max(x, monitor.left + INDICATOR_MARGIN);

    const double rec_bottom = rec.y + rec.height;
    double y;
    // Fitting below needs the indicator plus one margin on each side: an area ending at 1000 on a
    // monitor ending at 1080 leaves 80, which is more than 10 + 36 + 10.
    if (rec_bottom + INDICATOR_MARGIN + INDICATOR_HEIGHT + INDICATOR_MARGIN <= monitor.bottom())
        y = rec_bottom + INDICATOR_MARGIN;  // below the area
    else if (rec.y - INDICATOR_MARGIN - INDICATOR_HEIGHT >= monitor.top + 30)
        y = rec.y - INDICATOR_MARGIN - INDICATOR_HEIGHT;  // above it, clear of the top bar
    else
        y = rec.y + INDICATOR_MARGIN;  // inside it, near its top edge
    return ScreenRect{x, y, INDICATOR_WIDTH, INDICATOR_HEIGHT};
}

}  // namespace ruvo
