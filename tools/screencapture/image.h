#pragma once
// A grabbed picture: 32-bit pixels 0x00RRGGBB, rows top to bottom. In memory
// on a little-endian machine that is B, G, R, 0: cairo's RGB24 layout.
#include <cstddef>
#include <cstdint>
#include <memory>

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // pixels from the start of one row to the next
    // Owns the pixels (heap or the grab's shared memory); views share it.
    std::shared_ptr<const std::uint32_t[]> storage;
    const std::uint32_t* pixels = nullptr;  // the top-left pixel

    const std::uint32_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }

    // A picture of `width` x `height` whose pixels are not yet written.
    static Image allocate(int width, int height);

    // The part inside `rect`, which must lie within the picture: a view of the
    // same pixels, nothing copied.
    Image crop(const PixelRect& rect) const;
};

// The overlap of two rectangles; width or height 0 when they do not meet.
PixelRect intersect(const PixelRect& a, const PixelRect& b);
