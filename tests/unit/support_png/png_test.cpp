/*
 * Checks the PNG support in two parts: png_header_size, which reads width and height from the
 * first 24 bytes, and decode_png_rgba, which expands a whole file to 8-bit RGBA in row order.
 * Fixtures come from make_png, so every expected sample is known. Some are then patched at fixed
 * IHDR offsets, with set_ihdr_crc restoring the checksum so the decoder reaches the patched field.
 * The decode tests cover each colour type and depth, Adam7 order and the exact error texts. They
 * also check that files declaring more pixels than the limit, or than their data can hold, are
 * refused before pixel memory is taken.
 */
#include "support/png.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <string>

#include "unit/support_png/png_fixture.h"

namespace ruvo {
namespace {

using test::make_png;
using test::PngSpec;
using Bytes = std::vector<std::uint8_t>;

// ---- the header check --------------------------------------------------------

Bytes header(std::uint32_t width, std::uint32_t height) {
    // The eight signature bytes, the IHDR length field and chunk name, then width and height as
    // big-endian 32-bit values, make exactly 24 bytes with no CRC.
    Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    return b;
}

TEST(PngHeader, PassesOnExactly24BytesAndReadsBigEndian) {
    // 0x500 and 0x320 are 1280 and 800, so a little-endian read would give other numbers.
    Bytes b = header(0x500, 0x320);
    ASSERT_EQ(b.size(), 24u);
    auto size = png_header_size(b);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1280u);
    EXPECT_EQ(size->height, 800u);
}

TEST(PngHeader, RefusesEveryBrokenHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    auto with = [](Bytes b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return b;
    };
    Bytes short_by_one = header(10, 10);
    short_by_one.pop_back();
    // Offsets 0 and 7 are the first and last signature bytes, and offset 12 is the first letter of
    // the chunk name, lower-cased here; the short case lacks the last height byte.
    const Case cases[] = {
        {"23 bytes", short_by_one},
        {"empty", {}},
        {"signature", with(header(10, 10), 0, 0x88)},
        {"signature end", with(header(10, 10), 7, 0x00)},
        {"chunk name", with(header(10, 10), 12, 'i')},
        {"zero width", header(0, 10)},
        {"zero height", header(10, 0)},
    };
    for (const auto& c : cases) EXPECT_FALSE(png_header_size(c.bytes)) << c.name;
}

TEST(PngHeader, IgnoresLengthFieldAndCrc) {
    Bytes b = header(3, 4);
    b[11] = 99;  // a wrong IHDR length is not looked at
    b.insert(b.end(), {1, 2, 3, 4});  // nor a wrong CRC after it
    auto size = png_header_size(b);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 3u);
    EXPECT_EQ(size->height, 4u);
}

// ---- decoding ------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    PngSpec spec;
    Bytes rgba;  // expected pixels
};

// Builds a spec one pixel high whose single row is given already packed, so low depths and 16-bit
// samples are written exactly as listed.
PngSpec one_row(std::uint32_t width, int color_type, int bit_depth, Bytes row) {
    PngSpec s;
    s.width = width;
    s.color_type = color_type;
    s.bit_depth = bit_depth;
    s.rows = {std::move(row)};
    return s;
}

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases;

    PngSpec palette = one_row(3, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    palette.palette = {{255, 0, 0}, {0, 0, 255}, {1, 2, 3}};
    palette.trns_alpha = {128, 0};  // the third entry has none: opaque
    cases.push_back({"palette with tRNS", palette, {255, 0, 0, 128, 0, 0, 255, 0, 1, 2, 3, 255}});

    // At 4 bits the high nibble comes first: 0x01 holds indices 0 and 1, and the low nibble of
    // 0x00 is padding past width 3.
    PngSpec palette4 = one_row(3, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x00});  // indices 0, 1, 0
    palette4.palette = {{10, 20, 30}, {40, 50, 60}};
    cases.push_back({"4-bit palette", palette4, {10, 20, 30, 255, 40, 50, 60, 255, 10, 20, 30, 255}});

    // 0x80FF becomes 0x80 and 0x0100 becomes 1: the high byte is kept without rounding.
    cases.push_back({"16-bit grey keeps the high byte",
                     one_row(2, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0xFF, 0x01, 0x00}),
                     {0x80, 0x80, 0x80, 255, 1, 1, 1, 255}});

    cases.push_back({"1-bit grey", one_row(3, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}),
                     {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}});

    // Two-bit samples 1 and 2 come out as 0x55 and 0xAA, so each level is scaled to span 0 to 255.
    cases.push_back({"2-bit grey scales up", one_row(2, PNG_COLOR_TYPE_GRAY, 2, {0b01100000}),
                     {0x55, 0x55, 0x55, 255, 0xAA, 0xAA, 0xAA, 255}});

    PngSpec grey_trns = one_row(2, PNG_COLOR_TYPE_GRAY, 8, {7, 8});
    grey_trns.trns_color = true;
    grey_trns.trns_value.gray = 8;
    // Only the sample equal to the tRNS grey value, 8, gets alpha 0.
    cases.push_back({"grey with a transparent value", grey_trns, {7, 7, 7, 255, 8, 8, 8, 0}});

    cases.push_back({"grey and alpha", one_row(2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 200, 255, 0}),
                     {10, 10, 10, 200, 255, 255, 255, 0}});

    // Each 16-bit sample keeps its high byte: 0x1234 gives grey 0x12 and 0xABCD gives alpha 0xAB.
    cases.push_back({"16-bit grey and alpha", one_row(1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0xAB, 0xCD}),
                     {0x12, 0x12, 0x12, 0xAB}});

    cases.push_back({"RGB", one_row(2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}});

    PngSpec rgb_trns = one_row(2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    rgb_trns.trns_color = true;
    rgb_trns.trns_value.red = 4;
    rgb_trns.trns_value.green = 5;
    rgb_trns.trns_value.blue = 6;
    cases.push_back({"RGB with a transparent colour", rgb_trns, {1, 2, 3, 255, 4, 5, 6, 0}});

    // The low bytes, all 99, are dropped, leaving the high bytes 1, 2, 3, 4.
    cases.push_back({"16-bit RGBA", one_row(1, PNG_COLOR_TYPE_RGBA, 16, {1, 99, 2, 99, 3, 99, 4, 99}), {1, 2, 3, 4}});

    cases.push_back({"RGBA", one_row(2, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}});
    return cases;
}

TEST(DecodePngRgba, ExpandsEveryKindToRgba) {
    for (const auto& c : decode_cases()) {
        auto image = decode_png_rgba(make_png(c.spec));
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(image->width, c.spec.width) << c.name;
        // Every case here is built by one_row, so the height is always 1.
        EXPECT_EQ(image->height, 1u) << c.name;
        EXPECT_EQ(image->rgba, c.rgba) << c.name;
    }
}

// Pixel (x, y) of the fixture pictures below.
std::array<std::uint8_t, 4> pattern(std::uint32_t x, std::uint32_t y) {
    // Each channel varies differently with x and y, so a pixel placed in the wrong row or column
    // shows up as a mismatch.
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13), static_cast<std::uint8_t>(x ^ y),
            static_cast<std::uint8_t>(255 - x - y)};
}

PngSpec pattern_spec(std::uint32_t width, std::uint32_t height, int color_type, bool interlaced) {
    PngSpec s;
    s.width = width;
    s.height = height;
    s.color_type = color_type;
    s.interlaced = interlaced;
    // RGB fixtures take the first three channels of the pattern and drop its alpha.
    const int channels = color_type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            auto p = pattern(x, y);
            row.insert(row.end(), p.begin(), p.begin() + channels);
        }
        s.rows.push_back(row);
    }
    return s;
}

TEST(DecodePngRgba, InterlacedPicturesComeOutInRowOrder) {
    // 13 x 11 touches every Adam7 pass with partial blocks at the edges.
    for (int color_type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA}) {
        // Adam7 stores the rows in seven passes, so decoding must put each pass's pixels back at
        // their places in the full picture.
        auto image = decode_png_rgba(make_png(pattern_spec(13, 11, color_type, true)));
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ(image->width, 13u);
        ASSERT_EQ(image->height, 11u);
        ASSERT_EQ(image->rgba.size(), 13u * 11u * 4u);
        for (std::uint32_t y = 0; y < 11; ++y)
            for (std::uint32_t x = 0; x < 13; ++x) {
                auto p = pattern(x, y);
                const std::uint8_t* got = image->rgba.data() + (y * 13 + x) * 4;
                // RGB has no alpha channel, so every decoded pixel must be opaque.
                const std::uint8_t alpha = color_type == PNG_COLOR_TYPE_RGBA ? p[3] : 255;
                ASSERT_EQ((Bytes{got[0], got[1], got[2], got[3]}), (Bytes{p[0], p[1], p[2], alpha}))
                    << "pixel " << x << "," << y << " colour type " << color_type;
            }
    }
}

// Recomputes the CRC of the IHDR chunk (type and data, bytes 12 to 28).
void set_ihdr_crc(Bytes& png) {
    // crc32(0, nullptr, 0) yields zlib's initial CRC. The 17 bytes are the four-byte chunk type
    // and 13 data bytes, and the result goes big-endian into bytes 29 to 32.
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

TEST(DecodePngRgba, FailsWithTheDecodersText) {
    const Bytes good = make_png(pattern_spec(40, 30, PNG_COLOR_TYPE_RGB, false));
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes bad_crc = good;
    bad_crc[29] ^= 0xFF;  // the IHDR chunk's CRC
    Bytes zero_width = good;
    // Bytes 16 to 19 hold the width. Without the new CRC, the CRC check would fail first and
    // report a damaged IHDR instead.
    zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
    set_ihdr_crc(zero_width);  // so that the decoder gets as far as the width
    const std::string text = "this is not a picture at all";

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty", {}, "read beyond end of data"},
        {"not a PNG", Bytes(text.begin(), text.end()), "Not a PNG file"},
        {"cut in half", truncated, "read beyond end of data"},
        {"damaged IHDR", bad_crc, "IHDR: CRC error"},
        {"zero width", zero_width, "Invalid IHDR data"},
    };
    // The message is the decoder's own text, compared whole, so rewording it breaks these cases.
    for (const auto& c : cases) {
        auto image = decode_png_rgba(c.bytes);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error(), c.error) << c.name;
    }
}

TEST(DecodePngRgba, ReadsOnlyTheFirstImageNotTheChunksAfterIt) {
    Bytes png = make_png(pattern_spec(4, 4, PNG_COLOR_TYPE_RGB, false));
    // Damage the IEND chunk's CRC: the picture before it is complete.
    png[png.size() - 1] ^= 0xFF;
    auto image = decode_png_rgba(png);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->rgba.size(), 4u * 4u * 4u);
}

// A few bytes can declare any size: the 1x1 fixture below, 69 bytes, with
// another size (and interlacing) written into its header.
Bytes declaring(std::uint32_t width, std::uint32_t height, bool interlaced) {
    // The 1x1 RGB fixture holds one pixel of data, far less than any of the declared sizes below
    // need.
    Bytes png = make_png(pattern_spec(1, 1, PNG_COLOR_TYPE_RGB, false));
    for (std::size_t i = 0; i < 4; ++i) {
        // Bytes 16 to 19 and 20 to 23 are the IHDR width and height, written big-endian.
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // Byte 28 is the IHDR interlace method, 1 for Adam7; the CRC is then recomputed so the new
    // header is accepted.
    png[28] = interlaced ? 1 : 0;
    set_ihdr_crc(png);
    return png;
}

// A chunk declaring more bytes than the whole file holds (here a text chunk of
// about a gigabyte, cut short).
Bytes long_text_chunk() {
    const Bytes one_pixel = make_png(pattern_spec(1, 1, PNG_COLOR_TYPE_RGB, false));
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13
    // and CRC 4.
    Bytes png(one_pixel.begin(), one_pixel.begin() + 33);  // signature + IHDR
    const std::uint8_t text_chunk[] = {0x42, 0xE4, 0x00, 0x00, 'z', 'T', 'X', 't', 'a', 0, 0, 0x78};
    png.insert(png.end(), std::begin(text_chunk), std::end(text_chunk));
    return png;
}

// The limit message names the limit in force, as the 4096 case below shows.
const std::string kBeyondTheLimit = "Image too large: the limit is 16384 x 16384 pixels";
const std::string kTooLittleData = "Image data too short: the file cannot hold the pixels its header declares";

struct BombCase {
    std::uint32_t width, height;
    bool interlaced;
    const std::string& error;
};

// Any side above 16384 is refused as too large, and this takes precedence even when the data is
// also short. Sides within the limit, up to 16384 x 16384, fail for too little data. 16385 x 1 and
// 1 x 16385 show one side alone is enough.
const BombCase kBombs[] = {
    {1024, 1024, false, kTooLittleData},   {1024, 1024, true, kTooLittleData},
    {16384, 16384, false, kTooLittleData}, {16384, 16384, true, kTooLittleData},
    {30000, 30000, false, kBeyondTheLimit}, {30000, 30000, true, kBeyondTheLimit},
    {16385, 1, false, kBeyondTheLimit},    {1, 16385, true, kBeyondTheLimit},
    {16384, 1, true, kTooLittleData},      {1, 16384, false, kTooLittleData},
};

std::string bomb_name(const BombCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.interlaced ? " interlaced" : "");
}

// Beyond the largest side, or with less data than its picture needs, a file is
// refused before any memory is taken for its pixels, interlaced or not.
TEST(DecodePngRgba, RefusesPicturesTheFileCannotHold) {
    for (const auto& c : kBombs) {
        const Bytes png = declaring(c.width, c.height, c.interlaced);
        // The declared size comes only from the header, so the file stays under 80 bytes whatever
        // it claims.
        ASSERT_LE(png.size(), 80u);
        auto image = decode_png_rgba(png);
        ASSERT_FALSE(image) << bomb_name(c);
        EXPECT_EQ(image.error(), c.error) << bomb_name(c);
    }
    // A caller's own smaller limit is refused in the same words.
    auto small_limit = decode_png_rgba(declaring(4097, 1, false), 4096);
    ASSERT_FALSE(small_limit);
    EXPECT_EQ(small_limit.error(), "Image too large: the limit is 4096 x 4096 pixels");
}

// The refusals above take no memory worth the name: the peak resident size
// grows by less than 16 MiB for each, where a picture's buffer would take up
// to a gigabyte.
TEST(DecodePngRgba, RefusingABombTakesNoPixelMemory) {
#if defined(RUVO_UNDER_ASAN) || defined(RUVO_UNDER_TSAN)
    GTEST_SKIP() << "a sanitizer's shadow memory moves the peak resident size; measured in the plain build";
#endif
    // ru_maxrss is the process's peak resident size, so the difference grows only with new peaks;
    // on Linux it is counted in KiB.
    const auto peak_kib = [] {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (const auto& c : kBombs) {
        const Bytes png = declaring(c.width, c.height, c.interlaced);
        const long before = peak_kib();
        auto image = decode_png_rgba(png);
        ASSERT_FALSE(image) << bomb_name(c);
        EXPECT_LT(peak_kib() - before, 16 * 1024) << bomb_name(c);
    }
    const long before = peak_kib();
    auto cut = decode_png_rgba(long_text_chunk());
    ASSERT_FALSE(cut);
    EXPECT_LT(peak_kib() - before, 16 * 1024) << cut.error();
}

TEST(DecodePngRgba, DecodesTheLargestAndTheMostCompressedRealPictures) {
    // At the limit a real picture decodes.
    auto widest = decode_png_rgba(make_png(pattern_spec(16384, 2, PNG_COLOR_TYPE_RGB, false)));
    // 16384 x 2 has one side exactly at the limit and enough data, so it decodes rather than being
    // refused.
    ASSERT_TRUE(widest) << widest.error();
    EXPECT_EQ(widest->width, 16384u);
    EXPECT_EQ(widest->rgba.size(), 16384u * 2u * 4u);

    // One colour, compressed as far as zlib goes: the bound on what the data
    // can inflate to never refuses a real file.
    for (bool interlaced : {false, true}) {
        PngSpec spec;
        spec.width = 1024;
        spec.height = 1024;
        spec.color_type = PNG_COLOR_TYPE_RGBA;
        spec.interlaced = interlaced;
        spec.compression_level = 9;
        // 1024 rows of 4096 bytes of one value, as 8-bit RGBA.
        spec.rows.assign(1024, Bytes(1024 * 4, 0x5A));
        const Bytes png = make_png(spec);
        // The file must be under one five-hundredth of the 4 MiB of pixels it holds, so the bound
        // on inflated data is tried against a very high ratio.
        ASSERT_LT(png.size() * 500, 1024u * 1024u * 4u) << "the fixture is not compressed far";
        auto image = decode_png_rgba(png);
        ASSERT_TRUE(image) << image.error() << (interlaced ? " interlaced" : "");
        EXPECT_EQ(image->rgba, Bytes(1024u * 1024u * 4u, 0x5A)) << (interlaced ? "interlaced" : "");
    }

    // A damaged chunk length is refused for what it is, not reserved.
    auto cut = decode_png_rgba(long_text_chunk());
    ASSERT_FALSE(cut);
}

}  // namespace
}  // namespace ruvo
