/*
 * Turns the compositor's shared-memory copies of outputs into upright 0x00RRGGBB images and puts
 * several of them together into one desktop image. upright_picture checks the format and geometry,
 * then fetches each target pixel from the copy through source_point and the row order, swapping
 * red and blue for the formats that store them the other way round. compose_desktop takes the
 * highest pixels per point among the outputs, makes a black canvas for the box around them, and
 * copies each picture into its place with nearest-pixel scaling where densities differ.
 */
#include "output_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "portal/desktop_picture.h"

namespace {

// wl_shm's formats: the two it numbers itself, the rest by their DRM codes.
constexpr std::uint32_t kArgb8888 = 0, kXrgb8888 = 1;
// Packs four characters low byte first, the way DRM format codes are built.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t kAbgr8888 = fourcc('A', 'B', '2', '4'), kXbgr8888 = fourcc('X', 'B', '2', '4');

// These two formats keep red in the byte where the other two keep blue.
bool red_first(std::uint32_t format) { return format == kAbgr8888 || format == kXbgr8888; }

// Where the upright picture's pixel (x, y) lies in the copy, for an upright
// picture of `width` x `height`. The compositor renders an output with a
// transform rotated (and flipped) into its buffer; reading it back undoes
// that.
struct SourcePoint {
    int x, y;
};
// E.g. transform 1 with an upright 1080 x 1920 picture (the copy is 1920 x 1080): upright pixel
// (0, 0) comes from copy pixel (0, 1079).
SourcePoint source_point(int transform, int x, int y, int width, int height) {
    // Transforms 4 to 7 are the flipped ones; the low two bits then give the rotation.
    if (transform >= 4) x = width - 1 - x;  // flipped: mirrored around the vertical axis first
    switch (transform & 3) {
        case 1: return {y, width - 1 - x};              // 90
        case 2: return {width - 1 - x, height - 1 - y};  // 180
        case 3: return {height - 1 - y, x};             // 270
        default: return {x, y};
    }
}

}  // namespace

bool output_format_supported(std::uint32_t format) {
    return format == kArgb8888 || format == kXrgb8888 || red_first(format);
}

ruvo::Result<Image> upright_picture(const OutputCopy& copy) {
    if (!output_format_supported(copy.format))
        return ruvo::fail("the compositor copies the screen in a pixel format this tool cannot read (" +
                          std::to_string(copy.format) + ")");
    // A row must hold at least 4 bytes for each pixel of the width.
    if (copy.width <= 0 || copy.height <= 0 || copy.stride < copy.width * 4 || copy.bytes == nullptr)
        return ruvo::fail("the compositor gave an empty or malformed picture");
    // Odd transforms (90 and 270) swap the sides: a 1920 x 1080 copy with transform 1 becomes a
    // 1080 x 1920 picture.
    const bool turned = (copy.transform & 1) != 0;
    const int width = turned ? copy.height : copy.width;
    const int height = turned ? copy.width : copy.height;
    const bool swap = red_first(copy.format);
    Image image = Image::allocate(width, height);
    auto* out = const_cast<std::uint32_t*>(image.pixels);
    auto pixel = [&](const std::uint8_t* at) {
        std::uint32_t p;
        std::memcpy(&p, at, 4);
        // The swap exchanges the lowest and third bytes and keeps green; the mask then drops the
        // top byte, so alpha never reaches the image: 0xFF3366CC becomes 0x00CC6633.
        if (swap) p = (p & 0x0000ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
        return p & 0x00ffffffu;
    };
    const int transform = copy.transform & 7;
    for (int y = 0; y < height; ++y) {
        // Untransformed outputs, the usual case (and every frame of a
        // recording), row by row.
        if (transform == 0) {
            // With y_invert the copy's rows run bottom up, so target row 0 reads the copy's last
            // row.
            const int source_y = copy.y_invert ? copy.height - 1 - y : y;
            const std::uint8_t* row = copy.bytes + static_cast<std::size_t>(source_y) * copy.stride;
            for (int x = 0; x < width; ++x) *out++ = pixel(row + std::size_t(x) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            SourcePoint s = source_point(transform, x, y, width, height);
            // The inversion applies in the copy's own coordinates, after the transform has been
            // undone.
            if (copy.y_invert) s.y = copy.height - 1 - s.y;
            *out++ = pixel(copy.bytes + static_cast<std::size_t>(s.y) * copy.stride + std::size_t(s.x) * 4);
        }
    }
    return image;
}

ruvo::Result<DesktopPicture> compose_desktop(const std::vector<PlacedPicture>& outputs) {
    std::vector<LogicalRect> rects;
    double scale = 0;
    for (const PlacedPicture& o : outputs) {
        if (o.logical.width <= 0 || o.logical.height <= 0 || o.picture.width <= 0 || o.picture.height <= 0)
            return ruvo::fail("an output has no size");
        rects.push_back(o.logical);
        // Pixels per point of each output; 3840 pixels over 1920 points gives 2, and the densest
        // output sets the canvas.
        scale = std::max(scale, o.picture.width / o.logical.width);
    }
    auto bounds = desktop_bounds(rects);
    if (!bounds) return ruvo::fail("no monitor found");
    // E.g. a box 3840 points wide at density 2 gives a canvas 7680 pixels wide.
    const int width = static_cast<int>(std::lround(bounds->width * scale));
    const int height = static_cast<int>(std::lround(bounds->height * scale));
    Image desktop = Image::allocate(width, height);
    auto* pixels = const_cast<std::uint32_t*>(desktop.pixels);
    // Black where no output lies, for boxes that leave gaps between outputs.
    std::fill(pixels, pixels + std::size_t(width) * height, 0u);
    for (const PlacedPicture& o : outputs) {
        const PixelRect to = desktop_pixels(*bounds, width, height, o.logical);
        const Image& from = o.picture;
        for (int y = 0; y < to.height; ++y) {
            // The nearest source pixel to each target pixel's centre; one to
            // one where the densities are the same.
            const int sy = std::min(from.height - 1, int((y + 0.5) * from.height / to.height));
            const std::uint32_t* row = from.row(sy);
            std::uint32_t* target = pixels + std::size_t(to.y + y) * width + to.x;
            // Equal widths need no column scaling, so the row is copied whole.
            if (to.width == from.width) {
                std::memcpy(target, row, std::size_t(to.width) * 4);
                continue;
            }
            for (int x = 0; x < to.width; ++x)
                target[x] = row[std::min(from.width - 1, int((x + 0.5) * from.width / to.width))];
        }
    }
    return DesktopPicture{std::move(desktop), *bounds};
}
