#pragma once
// Pictures of outputs as a wlroots compositor copies them into shared memory,
// made upright and put together into one picture of the desktop. Plain
// functions of the bytes, so they can be tried without a compositor.
#include <cstdint>
#include <vector>

#include "image.h"
#include "options.h"
#include "support/result.h"

// One output's copy as the compositor gave it: rows of `stride` bytes in the
// output's own orientation (before its transform), top row last when
// `y_invert`.
struct OutputCopy {
    std::uint32_t format = 0;  // a wl_shm format
    int width = 0, height = 0;
    int stride = 0;  // bytes
    const std::uint8_t* bytes = nullptr;
    bool y_invert = false;
    int transform = 0;  // wl_output's transform, 0 (normal) to 7 (flipped, 270)
};

// Whether copies in this wl_shm format can be read (8 bits a channel, 32 bits
// a pixel: the formats wlroots' renderers give).
bool output_format_supported(std::uint32_t format);

// The copy as the user sees the output: transform and row order undone, the
// pixels as 0x00RRGGBB. A format that cannot be read is a failure.
ruvo::Result<Image> upright_picture(const OutputCopy& copy);

// An upright output picture and where the output lies on the desktop, in
// logical points.
struct PlacedPicture {
    Image picture;
    LogicalRect logical;
};

// The desktop: the box around the outputs, at the pixels per point of the
// densest output, each output's picture placed at its logical position
// (scaled to the nearest pixel where its own density differs); what no output
// covers stays black. With the box it covers; none without outputs.
struct DesktopPicture {
    Image picture;
    LogicalRect bounds;
};
ruvo::Result<DesktopPicture> compose_desktop(const std::vector<PlacedPicture>& outputs);
