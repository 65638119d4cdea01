#pragma once
// The interactive area selection on a Wayland compositor with the layer-shell
// protocol: one overlay on every monitor, as layer surfaces that get the
// keyboard from the compositor. Each shows the frozen picture of its own
// output, so each names its output; with one on every output, the user finds
// one on the output they are on, which no client can learn.
#include <optional>

#include "image.h"
#include "options.h"

// Whether the compositor places overlays through the layer-shell protocol.
bool layer_overlays_supported();

// One overlay on every monitor, each showing its part of `desktop`, the
// picture of the whole desktop whose logical box is `bounds`. The chosen area
// (within one monitor) in pixels of `desktop`, or none.
std::optional<PixelRect> select_area_on_layers(const Image& desktop, const LogicalRect& bounds);
