// Output copies as a wlroots compositor gives them, made upright and put
// together into the desktop's picture: orientation, row order, channel order,
// padding, and outputs of different densities side by side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output_picture.h"

namespace {

constexpr std::uint32_t kXrgb = 1, kArgb = 0;
constexpr std::uint32_t kXbgr = 0x34324258;  // 'XB24'

// A copy of `rows` (0x00RRGGBB as the compositor stores XRGB), each row padded
// to `stride` bytes with a pattern that must never show.
struct Bytes {
    std::vector<std::uint8_t> data;
    OutputCopy copy;
};
Bytes bytes_of(const std::vector<std::vector<std::uint32_t>>& rows, std::uint32_t format = kXrgb, int pad = 0) {
    Bytes b;
    const int width = int(rows.front().size()), height = int(rows.size());
    const int stride = width * 4 + pad;
    b.data.assign(std::size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::memcpy(&b.data[std::size_t(y) * stride + x * 4], &rows[y][x], 4);
    b.copy.format = format;
    b.copy.width = width;
    b.copy.height = height;
    b.copy.stride = stride;
    return b;
}

std::vector<std::vector<std::uint32_t>> pixels(const Image& image) {
    std::vector<std::vector<std::uint32_t>> out;
    for (int y = 0; y < image.height; ++y) out.emplace_back(image.row(y), image.row(y) + image.width);
    return out;
}

Image image_of(const std::vector<std::vector<std::uint32_t>>& rows) {
    Image image = Image::allocate(int(rows.front().size()), int(rows.size()));
    auto* p = const_cast<std::uint32_t*>(image.pixels);
    for (const auto& row : rows)
        for (std::uint32_t v : row) *p++ = v;
    return image;
}

// The buffer below holds what an output shows as
//   1 2 3
//   4 5 6
// after the compositor rendered it with each transform.
TEST(ScreencopyUpright, EachTransformGivesThePictureTheUserSees) {
    const std::vector<std::vector<std::uint32_t>> shown = {{1, 2, 3}, {4, 5, 6}};
    struct Case {
        int transform;
        std::vector<std::vector<std::uint32_t>> buffer;
    } cases[] = {
        {0, {{1, 2, 3}, {4, 5, 6}}},
        {1, {{3, 6}, {2, 5}, {1, 4}}},  // 90
        {2, {{6, 5, 4}, {3, 2, 1}}},    // 180
        {3, {{4, 1}, {5, 2}, {6, 3}}},  // 270
        {4, {{3, 2, 1}, {6, 5, 4}}},    // flipped
        {5, {{1, 4}, {2, 5}, {3, 6}}},  // flipped, 90
        {6, {{4, 5, 6}, {1, 2, 3}}},    // flipped, 180
        {7, {{6, 3}, {5, 2}, {4, 1}}},  // flipped, 270
    };
    for (const Case& c : cases) {
        Bytes b = bytes_of(c.buffer);
        b.copy.bytes = b.data.data();
        b.copy.transform = c.transform;
        auto upright = upright_picture(b.copy);
        ASSERT_TRUE(upright) << upright.error();
        EXPECT_EQ(pixels(*upright), shown) << "transform " << c.transform;
    }
}

TEST(ScreencopyUpright, RowOrderChannelsPaddingAndAlpha) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> buffer;
        std::uint32_t format;
        bool y_invert;
        int pad;
        std::vector<std::vector<std::uint32_t>> want;
    } cases[] = {
        {"plain", {{0x102030, 0x405060}, {0x708090, 0xa0b0c0}}, kXrgb, false, 0,
         {{0x102030, 0x405060}, {0x708090, 0xa0b0c0}}},
        {"bottom row first", {{0x708090, 0xa0b0c0}, {0x102030, 0x405060}}, kXrgb, true, 0,
         {{0x102030, 0x405060}, {0x708090, 0xa0b0c0}}},
        {"rows padded", {{0x102030, 0x405060}, {0x708090, 0xa0b0c0}}, kXrgb, false, 12,
         {{0x102030, 0x405060}, {0x708090, 0xa0b0c0}}},
        {"alpha dropped", {{0xff102030u, 0x80405060u}}, kArgb, false, 0, {{0x102030, 0x405060}}},
        {"red and blue swapped", {{0x00302010, 0xff605040u}}, kXbgr, false, 4, {{0x102030, 0x405060}}},
    };
    for (const Case& c : cases) {
        Bytes b = bytes_of(c.buffer, c.format, c.pad);
        b.copy.bytes = b.data.data();
        b.copy.y_invert = c.y_invert;
        auto upright = upright_picture(b.copy);
        ASSERT_TRUE(upright) << c.what << ": " << upright.error();
        EXPECT_EQ(pixels(*upright), c.want) << c.what;
    }
}

TEST(ScreencopyUpright, RefusesWhatItCannotRead) {
    Bytes b = bytes_of({{1, 2}, {3, 4}});
    b.copy.bytes = b.data.data();
    OutputCopy rgb565 = b.copy;
    rgb565.format = 0x36314752;  // 'RG16': 16 bits a pixel
    auto refused = upright_picture(rgb565);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("pixel format"), std::string::npos) << refused.error();
    OutputCopy short_stride = b.copy;
    short_stride.stride = 4;
    EXPECT_FALSE(upright_picture(short_stride));
}

TEST(ScreencopyDesktop, OutputsLandAtTheirLogicalPlaces) {
    // A 2 x 2 output at 0,0 and a 2 x 1 one at 2,1: the box is 4 x 2 and its
    // top right, which no output covers, stays black.
    std::vector<PlacedPicture> outputs = {
        {image_of({{1, 2}, {3, 4}}), {0, 0, 2, 2}},
        {image_of({{5, 6}}), {2, 1, 2, 1}},
    };
    auto desktop = compose_desktop(outputs);
    ASSERT_TRUE(desktop) << desktop.error();
    EXPECT_EQ(pixels(desktop->picture), (std::vector<std::vector<std::uint32_t>>{{1, 2, 0, 0}, {3, 4, 5, 6}}));
    EXPECT_EQ(desktop->bounds.width, 4);
    EXPECT_EQ(desktop->bounds.height, 2);
}

TEST(ScreencopyDesktop, TheDensestOutputSetsThePixelsPerPoint) {
    // Left: 2 x 1 points at scale 2 (4 x 2 pixels); right, at negative
    // coordinates above it: a 1 x 1 point output at scale 1, doubled.
    std::vector<PlacedPicture> outputs = {
        {image_of({{1, 2, 3, 4}, {5, 6, 7, 8}}), {0, 0, 2, 1}},
        {image_of({{9}}), {2, -1, 1, 1}},
    };
    auto desktop = compose_desktop(outputs);
    ASSERT_TRUE(desktop) << desktop.error();
    EXPECT_EQ(desktop->bounds.x, 0);
    EXPECT_EQ(desktop->bounds.y, -1);
    EXPECT_EQ(pixels(desktop->picture), (std::vector<std::vector<std::uint32_t>>{
                                            {0, 0, 0, 0, 9, 9},
                                            {0, 0, 0, 0, 9, 9},
                                            {1, 2, 3, 4, 0, 0},
                                            {5, 6, 7, 8, 0, 0},
                                        }));
}

TEST(ScreencopyDesktop, NoOutputsIsAFailure) {
    EXPECT_FALSE(compose_desktop({}));
    EXPECT_FALSE(compose_desktop({{image_of({{1}}), {0, 0, 0, 0}}}));
}

}  // namespace
