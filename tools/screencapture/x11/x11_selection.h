#pragma once
// The interactive area selection on X11: one overlay on the monitor, which
// takes pointer and keyboard itself.
#include <optional>

#include "image.h"
#include "screens.h"

// One overlay on `monitor`. The chosen area in pixels of `frozen` (the
// monitor's picture), or none.
std::optional<PixelRect> select_area(const MonitorArea& monitor, const Image& frozen);
