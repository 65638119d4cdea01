#include "png_writer.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct WriteState {
    std::FILE* file = nullptr;
    char error[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<WriteState*>(png_get_error_ptr(png));
    std::snprintf(s->error, sizeof s->error, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Only trivially destructible locals: libpng leaves through longjmp.
bool encode(WriteState& s, const Image& image, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, s.file);
    png_set_compression_level(png, 1);
    // The Sub filter costs little and suits screen content (flat runs, text).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Our 0x00RRGGBB pixels are B, G, R, unused in a little-endian memory and
    // unused, R, G, B in a big-endian one.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

ruvo::Status write_png_file(const std::string& path, const Image& image) {
    WriteState s;
    s.file = std::fopen(path.c_str(), "wb");
    if (s.file == nullptr) return ruvo::fail(path + ": " + std::strerror(errno));
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(
            const_cast<std::uint32_t*>(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)));
    const bool encoded = encode(s, image, rows.data());
    const bool flushed = std::fflush(s.file) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(s.file) == 0;
    if (encoded && flushed && closed) return {};
    std::remove(path.c_str());
    if (!encoded) return ruvo::fail(path + ": " + (s.error[0] ? s.error : "PNG encoder failed"));
    return ruvo::fail(path + ": " + std::strerror(flushed ? errno : flush_errno));
}
