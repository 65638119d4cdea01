#include "image.h"

#include <algorithm>

Image Image::crop(const PixelRect& rect) const {
    Image out;
    out.width = rect.width;
    out.height = rect.height;
    out.pixels.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    for (int y = 0; y < rect.height; ++y) {
        const auto* src = pixels.data() + static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(rect.x);
        std::copy(src, src + rect.width, out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width));
    }
    return out;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return PixelRect{left, top, 0, 0};
    return PixelRect{left, top, right - left, bottom - top};
}
