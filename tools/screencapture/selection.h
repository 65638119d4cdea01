#pragma once
// The interactive area selection: a full-screen overlay that shows the frozen
// picture of its monitor under a veil; the user drags an area with the left
// button. Esc, or any other button, ends it without one.
#include <optional>

#include "image.h"
#include "options.h"
#include "screens.h"

// On X11: one overlay on `monitor`. The chosen area in pixels of `frozen`
// (the monitor's picture), or none.
std::optional<PixelRect> select_area(const MonitorArea& monitor, const Image& frozen);

// Whether the compositor places overlays through the layer-shell protocol.
bool layer_overlays_supported();

// On a Wayland compositor with layer shell: one overlay on every monitor,
// each showing its part of `desktop`, the picture of the whole desktop whose
// logical box is `bounds`. The chosen area (within one monitor) in pixels of
// `desktop`, or none.
std::optional<PixelRect> select_area_on_layers(const Image& desktop, const LogicalRect& bounds);
