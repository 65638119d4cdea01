/*
 * Paints a synthetic busy-desktop picture into an RGB buffer and saves it as a PNG through libpng.
 * busy_screen_rgb draws layers in order, each overwriting the last: a flat desktop, a gradient
 * strip, three windows with title bars and random glyph lines, then a noisy photo patch. Positions
 * are given for 3840 x 2160 and scaled to the requested size. The fixed seed makes a given size
 * always produce the same picture. write_busy_screen_png renders that buffer and hands its rows to
 * libpng.
 */
#include "busy_screen.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace ruvo::bench {

std::vector<std::uint8_t> busy_screen_rgb(int width, int height) {
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // Clipping here lets windows, glyphs and the photo run past the picture's edges without
        // bounds checks of their own.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        p[0] = r, p[1] = g, p[2] = b;
    };
    auto fill = [&](int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) put(x, y, r, g, b);
    };
    // Layout scale factors; e.g. width 1920 gives sx 0.5, so X(900) is 450.
    const double sx = width / 3840.0, sy = height / 2160.0;
    auto X = [&](int v) { return int(v * sx); };
    auto Y = [&](int v) { return int(v * sy); };
    std::mt19937 rng(42);
    fill(0, 0, width, height, 0x2B, 0x4F, 0x7A);  // desktop
    // Red stays at or below 225 (x/(4*sx) with x under X(900)) and green below 240, so neither
    // wraps in uint8_t.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < X(900); ++x)
            put(x, y, std::uint8_t(x / (4 * sx)), std::uint8_t(y / (9 * sy)), 0x90);  // wallpaper gradient
    const int windows[][4] = {{200, 150, 2000, 1400}, {1500, 700, 2100, 1300}, {2600, 100, 1100, 900}};
    for (const auto& w : windows) {
        const int wx = X(w[0]), wy = Y(w[1]), ww = X(w[2]), wh = Y(w[3]);
        fill(wx, wy, ww, wh, 0xF4, 0xF4, 0xF2);
        fill(wx, wy, ww, 56, 0xDD, 0xDD, 0xE2);
        // Lines of text: glyph cells of 14 x 24 with random strokes.
        for (int line = wy + 90; line + 24 < wy + wh - 20; line += 34) {
            const int length = 40 + int(rng() % 100);
            // Stops before a 14-pixel cell would cross the window's right edge.
            for (int c = 0; c < length && wx + 30 + c * 14 + 14 < wx + ww; ++c) {
                const std::uint32_t glyph = rng();
                for (int gy = 4; gy < 20; ++gy)
                    for (int gx = 2; gx < 12; ++gx)
                        if ((glyph >> ((gy * 3 + gx) % 32)) & 1) put(wx + 30 + c * 14 + gx, line + gy, 0x22, 0x22, 0x28);
            }
        }
    }
    std::normal_distribution<double> noise(0, 18);  // a photo in the last window
    for (int y = Y(820); y < Y(1900); ++y)
        for (int x = X(1600); x < X(3500); ++x) {
            // Gaussian noise is clamped to 0..255 before narrowing to a byte.
            auto v = [&](double base) { return std::uint8_t(std::clamp(base + noise(rng), 0.0, 255.0)); };
            put(x, y, v(120 + 60 * std::sin(x / (90.0 * sx))), v(140 + 50 * std::cos(y / (70.0 * sy))), v(100));
        }
    return rgb;
}

bool write_busy_screen_png(int width, int height, const std::string& path) {
    const auto rgb = busy_screen_rgb(width, height);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    // libpng jumps back here on an error; the structs and file are released before returning
    // false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose's result also reports a failed final flush.
    return std::fclose(file) == 0;
}

}  // namespace ruvo::bench
