#pragma once
// A picture of the whole desktop as a portal gives it, and where logical
// points land in it. The picture covers the box around every monitor; its
// pixels per point follow from its size (more than one on a scaled desktop,
// and the compositor may pick the scale of its densest monitor).
#include <optional>
#include <vector>

#include "image.h"
#include "options.h"

// The box around the monitors' logical rectangles; none without monitors.
std::optional<LogicalRect> desktop_bounds(const std::vector<LogicalRect>& monitors);

// The pixels of a `width` x `height` picture of `desktop` that show `rect`
// (logical points), clipped to the picture; width or height 0 when it lies
// outside. Edges round to the nearest pixel, so areas that meet in points
// meet in pixels.
PixelRect desktop_pixels(const LogicalRect& desktop, int width, int height, const LogicalRect& rect);

// The desktop picture's pixels per logical point across (1 on an unscaled
// desktop).
double desktop_scale(const LogicalRect& desktop, int width);
