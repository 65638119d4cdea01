#pragma once
// A grabbed picture: 32-bit pixels 0x00RRGGBB, rows top to bottom. In memory
// on a little-endian machine that is B, G, R, 0: cairo's RGB24 layout.
#include <cstdint>
#include <vector>

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // The part inside `rect`, which must lie within the picture.
    Image crop(const PixelRect& rect) const;
};

// The overlap of two rectangles; width or height 0 when they do not meet.
PixelRect intersect(const PixelRect& a, const PixelRect& b);
