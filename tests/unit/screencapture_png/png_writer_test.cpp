// The screenshot tool's PNG encoder: every picture comes back exactly, from
// one row to many bands, through views of a larger picture, with content that
// suits each of the row filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "png_writer.h"
#include "support/png.h"

namespace {

// 0x00RRGGBB from a function of the position.
template <typename Paint>
Image painted(int width, int height, Paint paint) {
    Image image = Image::allocate(width, height);
    auto* pixels = const_cast<std::uint32_t*>(image.pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x)] = paint(x, y);
    return image;
}

void expect_round_trip(const Image& image, const std::string& name) {
    const auto png = encode_png(image);
    ASSERT_FALSE(png.empty()) << name;
    auto decoded = ruvo::decode_png_rgba(png);
    ASSERT_TRUE(decoded) << name << ": " << decoded.error();
    ASSERT_EQ(decoded->width, static_cast<std::uint32_t>(image.width)) << name;
    ASSERT_EQ(decoded->height, static_cast<std::uint32_t>(image.height)) << name;
    std::size_t wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.row(y)[x];
            const std::uint8_t* q = decoded->rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
            if (q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF) || q[3] != 0xFF) ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << name;
}

TEST(EncodePng, EveryPictureComesBackExactly) {
    std::mt19937 rng(7);
    auto noise = [&](int, int) { return static_cast<std::uint32_t>(rng()) & 0xFFFFFF; };
    auto gradient = [](int x, int y) {
        return static_cast<std::uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
    };
    auto photo = [&](int x, int y) {
        auto v = [&](double base) { return static_cast<std::uint32_t>(std::clamp(base + int(rng() % 21) - 10, 0.0, 255.0)); };
        return v(120 + 60 * std::sin(x / 9.0)) << 16 | v(140 + 50 * std::cos(y / 7.0)) << 8 | v(100);
    };
    auto text = [](int x, int y) { return ((x / 2 + y) % 7 == 0) ? 0x222228u : 0xF4F4F2u; };
    auto flat = [](int, int) { return 0x2B4F7Au; };
    struct Case {
        const char* name;
        Image image;
    };
    const Case cases[] = {
        {"one pixel", painted(1, 1, noise)},
        {"one row", painted(333, 1, gradient)},
        {"one column", painted(1, 300, gradient)},
        {"odd sides, many bands", painted(517, 611, photo)},
        {"noise", painted(256, 256, noise)},
        {"text", painted(640, 480, text)},
        {"flat", painted(1920, 97, flat)},
        {"tall, more bands than cores", painted(64, 4000, gradient)},
    };
    for (const auto& c : cases) expect_round_trip(c.image, c.name);
}

TEST(EncodePng, AViewOfALargerPictureEncodesOnlyItsPart) {
    const Image whole = painted(300, 200, [](int x, int y) { return static_cast<std::uint32_t>(x << 12 | y); });
    const Image part = whole.crop(PixelRect{37, 11, 101, 150});
    EXPECT_EQ(part.stride, 300u);
    expect_round_trip(part, "view");
    auto decoded = ruvo::decode_png_rgba(encode_png(part));
    ASSERT_TRUE(decoded);
    // The view's top-left pixel is (37, 11) of the whole.
    const std::uint32_t corner = 37u << 12 | 11u;
    EXPECT_EQ(decoded->rgba[0], (corner >> 16) & 0xFF);
    EXPECT_EQ(decoded->rgba[1], (corner >> 8) & 0xFF);
    EXPECT_EQ(decoded->rgba[2], corner & 0xFF);
}

}  // namespace
