// The screenshot tool's PNG encoder: every picture comes back exactly, from
// one row to many bands, through views of a larger picture, with content that
// suits each of the row filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "png_writer.h"
#include "support/png.h"
#include "support/on_cpus.h"
#include "support/usable_cpus.h"

namespace {

// 0x00RRGGBB from a function of the position.
template <typename Paint>
Image painted(int width, int height, Paint paint) {
    // image.pixels points to const, so the cast is what lets the painter fill the newly allocated
    // buffer.
    Image image = Image::allocate(width, height);
    auto* pixels = const_cast<std::uint32_t*>(image.pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x)] = paint(x, y);
    return image;
}

// Encodes, decodes to RGBA and checks each pixel. Red comes from bits 16-23, green from bits 8-15,
// blue from bits 0-7, and alpha must be 0xFF. Mismatches are counted so a bad image fails once,
// not per pixel.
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
            // Decoded rows are tightly packed at width * 4 bytes, unlike the source, which is read
            // through row(y).
            const std::uint8_t* q = decoded->rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
            if (q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF) || q[3] != 0xFF) ++wrong;
        }
    EXPECT_EQ(wrong, 0u) << name;
}

TEST(EncodePng, EveryPictureComesBackExactly) {
    // A fixed seed makes the noise and photo pictures the same on every run.
    std::mt19937 rng(7);
    auto noise = [&](int, int) { return static_cast<std::uint32_t>(rng()) & 0xFFFFFF; };
    auto gradient = [](int x, int y) {
        return static_cast<std::uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
    };
    auto photo = [&](int x, int y) {
        // A smooth sine or cosine base per channel with noise from -10 to +10 added, clamped to
        // 0..255.
        auto v = [&](double base) { return static_cast<std::uint32_t>(std::clamp(base + int(rng() % 21) - 10, 0.0, 255.0)); };
        return v(120 + 60 * std::sin(x / 9.0)) << 16 | v(140 + 50 * std::cos(y / 7.0)) << 8 | v(100);
    };
    auto text = [](int x, int y) { return ((x / 2 + y) % 7 == 0) ? 0x222228u : 0xF4F4F2u; };
    auto flat = [](int, int) { return 0x2B4F7Au; };
    struct Case {
        const char* name;
        Image image;
    };
    // Sizes cover a single pixel, a single row and column, odd sides, and a 64x4000 picture tall
    // enough for more bands than cores.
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
    // x sits from bit 12 up and y in the low bits, so each pixel tells where it came from; y below
    // 200 fits in 12 bits.
    const Image whole = painted(300, 200, [](int x, int y) { return static_cast<std::uint32_t>(x << 12 | y); });
    // The view keeps the parent's stride of 300, so the encoder must step rows by stride, not by
    // the view's width.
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

TEST(EncodePng, BandsFollowTheCpusTheProcessMayUse) {
    int one = 0, two = 0;
    // on_cpus reports whether it could run the callback on that many CPUs. One CPU must work and
    // gives a single band; two is only checked when it could run.
    ASSERT_TRUE(ruvo::test::on_cpus(1, [&] { one = png_band_count(3840, 2160); }));
    EXPECT_EQ(one, 1);
    if (ruvo::test::on_cpus(2, [&] { two = png_band_count(3840, 2160); })) {
        EXPECT_EQ(two, std::min(2, ruvo::usable_cpus()));
    }
    // A small picture is not split, however many CPUs there are.
    EXPECT_EQ(png_band_count(3840, 40), 1);
    EXPECT_EQ(png_band_count(640, 480), 1);
    // Never more bands than CPUs, even with much to share.
    EXPECT_LE(png_band_count(20000, 100000), static_cast<int>(std::thread::hardware_concurrency()));
    // One band and many give the same pixels back: the bands' pieces join
    // into one stream, each primed with the rows above it.
    std::mt19937 rng(11);
    // Random blocks among a grey pattern, the pattern value repeated in all three channels by
    // 0x010101.
    const Image large = painted(1201, 3607, [&](int x, int y) {
        return (x / 40 + y / 30) % 5 == 0 ? static_cast<std::uint32_t>(rng()) & 0xFFFFFF
                                          : static_cast<std::uint32_t>((x * 7 + y * 13) % 251) * 0x010101u;
    });
    // A forced single band and the default band count must both decode to the same pixels.
    ASSERT_TRUE(ruvo::test::on_cpus(1, [&] { expect_round_trip(large, "one CPU"); }));
    if (ruvo::usable_cpus() > 1) {
        // Splitting is only required when more than one CPU is usable.
        EXPECT_GT(png_band_count(large.width, large.height), 1);
    }
    expect_round_trip(large, "all CPUs");
}

// Each test gets a directory named after the process in the temp directory, removed afterwards.
// names() lists it sorted so it can be compared exactly.
class PngFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("ruvo-png-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(PngFile, ReplacesTheFileWholeAndLeavesNothingElse) {
    const auto path = (dir / "shot.png").string();
    // An existing file with other content shows that writing replaces it.
    std::ofstream(path) << "an older file";
    const Image image = painted(640, 300, [](int x, int y) { return static_cast<std::uint32_t>(x * 31 + y * 17) & 0xFFFFFF; });
    ASSERT_TRUE(write_png_file(path, image));
    // Only the target remains, so no temporary or partial file is left beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds exactly the bytes encode_png produces for the same picture.
    EXPECT_EQ(bytes, encode_png(image));
    auto decoded = ruvo::decode_png_rgba(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 640u);
}

TEST_F(PngFile, AFileThatCannotBeWrittenIsAnErrorThatNamesIt) {
    // The parent directory does not exist, so the write must fail. The error must contain the full
    // path and the directory must stay empty.
    const auto path = (dir / "missing" / "shot.png").string();
    auto written = write_png_file(path, painted(8, 8, [](int, int) { return 0x123456u; }));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(path), std::string::npos) << written.error();
    EXPECT_TRUE(names().empty());
}

}  // namespace
