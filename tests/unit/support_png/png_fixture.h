#pragma once
// Writes small PNG files of any colour type, bit depth and interlacing with
// libpng, so tests know every sample they decode.
#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ruvo::test {

struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    bool interlaced = false;
    // Packed rows as libpng takes them: 16-bit samples big-endian, low bit depths
    // packed from the high bit.
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> trns_alpha;  // palette images: alpha per palette entry
    bool trns_color = false;               // grey and RGB images: one transparent colour
    png_color_16 trns_value{};
    int compression_level = 6;
};

inline std::vector<std::uint8_t> make_png(const PngSpec& spec) {
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows;
    for (const auto& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(png, spec.compression_level);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.trns_alpha.empty())
        png_set_tRNS(png, info, spec.trns_alpha.data(), static_cast<int>(spec.trns_alpha.size()), nullptr);
    if (spec.trns_color) png_set_tRNS(png, info, nullptr, 0, &spec.trns_value);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A plain 8-bit RGB picture whose pixel (x, y) is (x, y, x ^ y) modulo 256.
inline std::vector<std::uint8_t> make_rgb_png(std::uint32_t width, std::uint32_t height) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::uint32_t x = 0; x < width; ++x) {
            row.push_back(static_cast<std::uint8_t>(x));
            row.push_back(static_cast<std::uint8_t>(y));
            row.push_back(static_cast<std::uint8_t>(x ^ y));
        }
        spec.rows.push_back(row);
    }
    return make_png(spec);
}

}  // namespace ruvo::test
