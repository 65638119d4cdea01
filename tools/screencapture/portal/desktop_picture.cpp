/*
 * Maps logical monitor rectangles onto one picture of the whole desktop. desktop_bounds gives the
 * box around the monitors, and desktop_pixels and desktop_scale turn logical points in that box
 * into the picture's pixels, using the picture's size over the box's size.
 */
#include "desktop_picture.h"

#include <algorithm>
#include <cmath>

std::optional<LogicalRect> desktop_bounds(const std::vector<LogicalRect>& monitors) {
    if (monitors.empty()) return std::nullopt;
    // Starting from the first monitor instead of zero keeps the box exact when no monitor touches
    // the origin; monitors at 0..1920 and 1920..3200 across give left 0 and width 3200.
    double left = monitors.front().x, top = monitors.front().y;
    double right = left + monitors.front().width, bottom = top + monitors.front().height;
    for (const LogicalRect& m : monitors) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    return LogicalRect{left, top, right - left, bottom - top};
}

PixelRect desktop_pixels(const LogicalRect& desktop, int width, int height, const LogicalRect& rect) {
    const double sx = width / desktop.width, sy = height / desktop.height;
    auto edge = [](double points, double scale, int limit) {
        // Each edge rounds and clamps on its own; with a 1280-point desktop in a 2560-pixel
        // picture, sx is 2, so x 100..400.5 lands on 200..801.
        return static_cast<int>(std::clamp<double>(std::lround(points * scale), 0, limit));
    };
    const int left = edge(rect.x - desktop.x, sx, width);
    const int right = edge(rect.x + rect.width - desktop.x, sx, width);
    const int top = edge(rect.y - desktop.y, sy, height);
    const int bottom = edge(rect.y + rect.height - desktop.y, sy, height);
    // A rect wholly left of the picture clamps both edges to 0; the test also catches a rect of
    // negative size.
    if (right <= left || bottom <= top) return PixelRect{left, top, 0, 0};
    return PixelRect{left, top, right - left, bottom - top};
}

double desktop_scale(const LogicalRect& desktop, int width) { return width / desktop.width; }
