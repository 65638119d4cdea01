#include "support/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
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
    std::uint32_t max_side = PNG_MAX_SIDE;
    std::string too_large;  // the refusal of a side beyond max_side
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

// libpng's own memory (its structures, row buffers, chunk data) never needs
// more than the file's size or a few rows; the pixels are ours. Without this
// bound a few bytes declaring a gigabyte-long text chunk make libpng reserve
// that much before it finds the data missing. A refused chunk buffer is an
// ancillary chunk skipped or the decoder's "Out of memory".
constexpr std::size_t LIBPNG_MEMORY_FLOOR = 4u << 20;

png_voidp bounded_malloc(png_structp png, png_alloc_size_t size) {
    const auto* d = static_cast<const Decode*>(png_get_mem_ptr(png));
    if (size > std::max(d->input.size(), LIBPNG_MEMORY_FLOOR)) return nullptr;
    return std::malloc(size);
}

void bounded_free(png_structp, png_voidp ptr) { std::free(ptr); }

// The most bytes that deflate can make of one compressed byte: a block whose
// codes for "repeat 258 bytes at distance 1" take one bit each gives 258 bytes
// for two bits. zlib's header and checksum only add to the compressed side.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Every IDAT byte the file holds, up to IEND or its end: what the decoder can
// inflate at most. A chunk cut short by the end of the file counts only the
// bytes it has.
std::uint64_t image_data_bytes(std::span<const std::uint8_t> file) {
    std::uint64_t total = 0;
    std::size_t pos = 8;
    while (file.size() >= 8 && pos <= file.size() - 8) {
        const std::uint64_t length = read_be32(file.data() + pos);
        const std::uint8_t* type = file.data() + pos + 4;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        const std::uint64_t available = file.size() - pos - 8;
        if (std::memcmp(type, "IDAT", 4) == 0) total += std::min(length, available);
        if (length + 4 >= available) break;
        pos += static_cast<std::size_t>(8 + length + 4);
    }
    return total;
}

// The bytes of filtered rows that the image data must inflate to: every row
// of every pass holds a filter byte and its packed samples.
std::uint64_t raw_image_bytes(std::uint32_t width, std::uint32_t height, unsigned bits_per_pixel, bool interlaced) {
    const auto row_bytes = [&](std::uint64_t columns) { return 1 + (columns * bits_per_pixel + 7) / 8; };
    if (!interlaced) return std::uint64_t{height} * row_bytes(width);
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(std::uint64_t{width}, pass);
        const std::uint64_t rows = PNG_PASS_ROWS(std::uint64_t{height}, pass);
        if (columns != 0 && rows != 0) total += rows * row_bytes(columns);
    }
    return total;
}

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
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning, &d, bounded_malloc,
                                               bounded_free);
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
    if (png_get_image_width(png, info) > d.max_side || png_get_image_height(png, info) > d.max_side)
        png_error(png, d.too_large.c_str());
    // A few bytes can declare a huge picture; the data that would fill it must
    // be in the file before any memory is taken for its pixels.
    {
        const std::uint32_t width = png_get_image_width(png, info);
        const std::uint32_t height = png_get_image_height(png, info);
        const unsigned bits = unsigned{png_get_bit_depth(png, info)} * png_get_channels(png, info);
        const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        if (raw_image_bytes(width, height, bits, interlaced) > image_data_bytes(d.input) * kMaxInflateRatio)
            png_error(png, "Image data too short: the file cannot hold the pixels its header declares");
    }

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

Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png, std::uint32_t max_side) {
    Decode d;
    d.input = png;
    d.max_side = std::min(max_side, PNG_MAX_SIDE);
    const std::string side = std::to_string(d.max_side);
    d.too_large = "Image too large: the limit is " + side + " x " + side + " pixels";
    if (!run_decoder(d)) return fail(std::move(d.error));
    return std::move(d.image);
}

}  // namespace ruvo
