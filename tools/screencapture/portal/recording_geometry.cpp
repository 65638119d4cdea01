/*
 * Computes which pixels of a cast monitor's frames to keep and the size to write them at.
 * desktop_pixels maps the wanted logical area into the frame, the sides are made even, and a crop
 * larger than 1920 x 1080 is scaled down by one factor for both sides.
 */
#include "recording_geometry.h"

#include <algorithm>

#include "desktop_picture.h"

namespace {
constexpr int kMaxWidth = 1920, kMaxHeight = 1080;
}

ruvo::Result<RecordingGeometry> recording_geometry(const LogicalRect& monitor, int frame_width, int frame_height,
                                                   const LogicalRect& wanted) {
    if (frame_width <= 0 || frame_height <= 0 || monitor.width <= 0 || monitor.height <= 0)
        return ruvo::fail("the screen cast has no picture size");
    PixelRect crop = desktop_pixels(monitor, frame_width, frame_height, wanted);
    if (crop.width <= 0 || crop.height <= 0) return ruvo::fail("the rectangle lies outside the recorded monitor");
    // Clearing the low bit drops an odd last column or row: 1279 becomes 1278.
    crop.width &= ~1;
    crop.height &= ~1;
    if (crop.width < 2 || crop.height < 2) return ruvo::fail("the rectangle is too small to record");

    RecordingGeometry g{crop, crop.width, crop.height};
    if (g.width > kMaxWidth || g.height > kMaxHeight) {
        // 3840x2160 scales by 0.5 to 1920x1080; 2560x1600 takes min(0.75, 0.675), giving
        // 1728x1080.
        const double scale = std::min(double(kMaxWidth) / g.width, double(kMaxHeight) / g.height);
        // The 1e-6 stops a product such as 1079.9999 from truncating to 1079 and then evening to
        // 1078; the minimum of 2 keeps a very thin area recordable.
        g.width = std::max(2, static_cast<int>(g.width * scale + 1e-6) & ~1);
        g.height = std::max(2, static_cast<int>(g.height * scale + 1e-6) & ~1);
    }
    return g;
}
