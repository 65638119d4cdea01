/*
 * Makes heap-backed pictures, views that share their storage, and rectangle overlaps.
 */
#include "image.h"

#include <algorithm>

Image Image::allocate(int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    out.stride = static_cast<std::size_t>(width);
    // Not zero-filled: every pixel is written by the caller.
    std::shared_ptr<std::uint32_t[]> buffer(
        new std::uint32_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
    out.pixels = buffer.get();
    out.storage = std::move(buffer);
    return out;
}

Image Image::crop(const PixelRect& rect) const {
    // The copy keeps the source's stride and shares its storage, so each row of the view still
    // steps over the full source width.
    Image out = *this;
    out.width = rect.width;
    out.height = rect.height;
    out.pixels = row(rect.y) + rect.x;
    return out;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    // Example: {0,0,10,10} and {20,0,5,5} give left 20 and right 10, so the result is {20,0,0,0}.
    if (right <= left || bottom <= top) return PixelRect{left, top, 0, 0};
    return PixelRect{left, top, right - left, bottom - top};
}
