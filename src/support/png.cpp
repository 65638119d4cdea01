#include "support/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

namespace ruvo {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so nothing with a destructor is skipped by libpng's longjmp.
struct Decode {
    std::span<const std::uint8_t> input;
    std::size_t pos = 0;
    std::string error;
    RgbaImage image;
    std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp message) {
    auto* d = static_cast<Decode*>(png_get_error_ptr(png));
    try {
        d->error = message;
    } catch (...) {
        // No memory for the text: the failure still reaches the caller.
    }
    png_longjmp(png, 1);
}

// Warnings (a bad ancillary chunk, for example) do not stop the decoding and
// are not written anywhere.
void on_warning(png_structp, png_const_charp) {}

void read_input(png_structp png, png_bytep out, png_size_t length) {
    auto* d = static_cast<Decode*>(png_get_io_ptr(png));
    if (d->input.size() - d->pos < length) png_error(png, "read beyond end of data");
    std::memcpy(out, d->input.data() + d->pos, length);
    d->pos += length;
}

// Room for the whole picture. An interlaced picture is filled pass by pass
// across all its rows, so it needs them from the start; otherwise the room is
// only reserved (the pages are not touched) and rows are added as they
// arrive, so a file that declares more than it holds costs little.
bool reserve_pixels(Decode& d, std::size_t bytes, bool interlaced) {
    try {
        if (interlaced) {
            d.image.rgba.resize(bytes);
            d.rows.resize(d.image.height);
        } else {
            d.image.rgba.reserve(bytes);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Widens one row in place from `channels` bytes per pixel to RGBA. The row
// sits at its final RGBA place already; walking it from its end keeps every
// source pixel intact until it has been read.
void widen_row(std::uint8_t* row, std::size_t width, int channels) {
    switch (channels) {
        case 1:
            for (std::size_t x = width; x-- > 0;) {
                const std::uint8_t g = row[x];
                std::uint8_t* d = row + x * 4;
                d[0] = d[1] = d[2] = g;
                d[3] = 255;
            }
            break;
        case 2:
            for (std::size_t x = width; x-- > 0;) {
                const std::uint8_t g = row[x * 2], a = row[x * 2 + 1];
                std::uint8_t* d = row + x * 4;
                d[0] = d[1] = d[2] = g;
                d[3] = a;
            }
            break;
        case 3:
            for (std::size_t x = width; x-- > 0;) {
                const std::uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
                std::uint8_t* d = row + x * 4;
                d[0] = r;
                d[1] = g;
                d[2] = b;
                d[3] = 255;
            }
            break;
        default:  // RGBA already
            break;
    }
}

// Only trivially destructible locals below: libpng leaves through longjmp.
bool run_decoder(Decode& d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning);
    if (png == nullptr) {
        d.error = "Out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        d.error = "Out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &d, read_input);
    png_read_info(png, info);
    if (png_get_image_width(png, info) > PNG_MAX_SIDE || png_get_image_height(png, info) > PNG_MAX_SIDE)
        png_error(png, "Image too large: the limit is 16384 x 16384 pixels");

    // Every image becomes 8 bits per channel: palette to RGB, tRNS to alpha,
    // grey below 8 bits to 8-bit grey, 16-bit samples to their high byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    d.image.width = png_get_image_width(png, info);
    d.image.height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || channels < 1 || channels > 4 ||
        png_get_rowbytes(png, info) != std::size_t{d.image.width} * static_cast<std::size_t>(channels))
        png_error(png, "Unexpected pixel layout after expansion");

    const std::size_t stride = std::size_t{d.image.width} * 4;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (!reserve_pixels(d, stride * d.image.height, interlaced)) png_error(png, "Out of memory");
    if (!interlaced) {
        // Row by row, so each row is widened while it is still in the cache.
        // The resize stays within the reserved room: it cannot throw.
        for (std::uint32_t y = 0; y < d.image.height; ++y) {
            d.image.rgba.resize(d.image.rgba.size() + stride);
            std::uint8_t* row = d.image.rgba.data() + std::size_t{y} * stride;
            png_read_row(png, row, nullptr);
            widen_row(row, d.image.width, channels);
        }
    } else {
        for (std::uint32_t y = 0; y < d.image.height; ++y) d.rows[y] = d.image.rgba.data() + std::size_t{y} * stride;
        png_read_image(png, d.rows.data());
        for (std::uint32_t y = 0; y < d.image.height; ++y) widen_row(d.rows[y], d.image.width, channels);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::optional<PngSize> png_header_size(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 24) return std::nullopt;
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) return std::nullopt;
    if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    PngSize size{read_be32(bytes.data() + 16), read_be32(bytes.data() + 20)};
    if (size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
    Decode d;
    d.input = png;
    if (!run_decoder(d)) return fail(std::move(d.error));
    return std::move(d.image);
}

}  // namespace ruvo
