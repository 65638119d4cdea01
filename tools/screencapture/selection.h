#pragma once
// The interactive area selection: a full-screen overlay on one monitor that
// shows the frozen picture of that monitor under a veil; the user drags an
// area with the left button. Esc, or any other button, ends it without one.
#include <optional>

#include "image.h"
#include "screens.h"

// The chosen area in pixels of `frozen` (the monitor's picture), or none.
std::optional<PixelRect> select_area(const MonitorArea& monitor, const Image& frozen);
