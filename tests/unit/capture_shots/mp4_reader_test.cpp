/*
 * Tests find_mp4_box and read_mp4_info on byte vectors built by small big-endian writers, then on
 * a real file made by ffmpeg. find_mp4_box looks only at top-level boxes and yields the chosen
 * box's payload. read_mp4_info takes moov and reads timescale and duration from mvhd, version 0 or
 * 1, into milliseconds. It takes the picture size from a track header of non-zero size, passing
 * over a 0 by 0 one. Any missing or malformed part gives no result.
 */
#include "capture/mp4_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "capture/temp_files.h"
#include "support/process.h"
#include "unit/capture_shots/scratch_dir.h"

namespace ruvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
    // Writes v big-endian, shifting by 24, 16, 8 and 0.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put64(Bytes& b, std::uint64_t v) {
    // High 32 bits first, as 64-bit box fields are stored.
    put32(b, static_cast<std::uint32_t>(v >> 32));
    put32(b, static_cast<std::uint32_t>(v));
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes box(const char* type, const Bytes& payload) {
    Bytes b;
    // The size counts the 8-byte header: a 2-byte payload gives 10.
    put32(b, static_cast<std::uint32_t>(payload.size() + 8));
    b.insert(b.end(), type, type + 4);
    return cat({b, payload});
}

// A box with the 64-bit size form; `declared` overrides the true size.
Bytes large_box(const char* type, const Bytes& payload, std::optional<std::uint64_t> declared = {}) {
    // Size 1 in the 32-bit field points to a 64-bit size after the type, which counts the 16-byte
    // header unless declared claims another.
    Bytes b;
    put32(b, 1);
    b.insert(b.end(), type, type + 4);
    put64(b, declared.value_or(payload.size() + 16));
    return cat({b, payload});
}

// Version byte 0 and three flag bytes come first, then 32-bit creation, modification, timescale
// and duration, 20 bytes in all. resize pads to size or cuts, so size 19 loses the last byte of
// the duration.
Bytes mvhd_v0(std::uint32_t timescale, std::uint32_t duration, std::size_t size = 100) {
    Bytes p = {0, 0, 0, 0};
    put32(p, 0);  // creation
    put32(p, 0);  // modification
    put32(p, timescale);
    put32(p, duration);
    p.resize(size, 0);
    return box("mvhd", p);
}

// Version 1 widens creation, modification and duration to 64 bits, making 32 bytes through
// duration, padded to 112.
Bytes mvhd_v1(std::uint32_t timescale, std::uint64_t duration) {
    Bytes p = {1, 0, 0, 0};
    put64(p, 0);
    put64(p, 0);
    put32(p, timescale);
    put64(p, duration);
    p.resize(112, 0);
    return box("mvhd", p);
}

// A track header of version 0 (84 bytes) ending in 16.16 width and height.
Bytes trak(std::uint32_t width_fixed, std::uint32_t height_fixed) {
    // 76 zero bytes put width and height at offsets 76 and 80.
    Bytes p(76, 0);
    put32(p, width_fixed);
    put32(p, height_fixed);
    return box("trak", box("tkhd", p));
}

Bytes mdat(std::size_t n) { return box("mdat", Bytes(n, 0xAB)); }

// Whole pixels in 16.16 fixed point: px(1920) is 1920 << 16.
constexpr std::uint32_t px(std::uint32_t v) { return v << 16; }

TEST(FindMp4Box, WalksOnlyTheTopLevelAndStopsAtABadHeader) {
    // Payloads are not searched, so the nested free is passed over along with moov.
    const Bytes file = cat({box("ftyp", {1, 2}), box("moov", box("free", {7})), box("free", {9})});
    auto free_box = find_mp4_box(file, "free");
    ASSERT_TRUE(free_box);
    EXPECT_EQ(Bytes(free_box->begin(), free_box->end()), Bytes{9});  // not the one inside moov
    EXPECT_FALSE(find_mp4_box(file, "mdat"));
    // A three-letter type never matches.
    EXPECT_FALSE(find_mp4_box(file, "fre"));

    // Size 0 means the box runs to the end of the data, so the payload is the three bytes after
    // its header.
    Bytes last_runs_to_end = cat({box("ftyp", {}), Bytes{0, 0, 0, 0, 'm', 'd', 'a', 't', 5, 6, 7}});
    auto rest = find_mp4_box(last_runs_to_end, "mdat");
    ASSERT_TRUE(rest);
    EXPECT_EQ(Bytes(rest->begin(), rest->end()), (Bytes{5, 6, 7}));

    // Size 4 is below the 8-byte header, so the walk stops and the valid moov after it is never
    // reached.
    Bytes too_small = cat({Bytes{0, 0, 0, 4, 'j', 'u', 'n', 'k'}, box("moov", {})});
    EXPECT_FALSE(find_mp4_box(too_small, "moov"));
    // Size 256 runs past the end of the data.
    Bytes too_long = cat({box("free", {}), Bytes{0, 0, 1, 0, 'm', 'o', 'o', 'v'}});
    EXPECT_FALSE(find_mp4_box(too_long, "moov"));
    // Seven bytes cannot hold a full header.
    EXPECT_FALSE(find_mp4_box(Bytes{0, 0, 0, 8, 'm', 'o', 'o'}, "moov"));
    // A declared 64-bit size far past the end gives nothing, as its 32-bit form does.
    EXPECT_FALSE(find_mp4_box(large_box("mdat", {}, std::numeric_limits<std::uint64_t>::max()), "mdat"));
}

TEST(ReadMp4Info, ReadsDurationAndTheFirstPictureSize) {
    // Duration 4200 at timescale 600 is 4200 * 1000 / 600 = 7000 ms. The first track, 0 by 0 like
    // a sound track, is passed over for the 1920x1080 one.
    const Bytes sound_then_video = box("moov", cat({mvhd_v0(600, 4200), trak(0, 0), trak(px(1920), px(1080))}));
    struct Case {
        const char* name;
        Bytes file;
        Mp4Info info;
    };
    // Size 0 lets the last moov run to the end, and fractional 16.16 bits are dropped, so 1280.5
    // reads 1280. 15999 * 1000 / 2000 = 7999.5 rounds down to 7999. In the last case the product
    // with 1000 does not fit in 64 bits, and the expected value is the largest 64-bit number
    // divided by the timescale 1000.
    const Case cases[] = {
        {"moov behind a media box", cat({box("ftyp", {}), mdat(5000), sound_then_video}), {7000, 1920, 1080}},
        {"64-bit media box", cat({large_box("mdat", Bytes(300, 1)), sound_then_video}), {7000, 1920, 1080}},
        {"moov last with size 0",
         cat({mdat(10), Bytes{0, 0, 0, 0, 'm', 'o', 'o', 'v'}, mvhd_v1(1000, 7000), trak(px(640), px(480))}),
         {7000, 640, 480}},
        {"fraction of a pixel dropped",
         box("moov", cat({mvhd_v0(1000, 7999), trak(px(1280) | 0x8000, px(720) | 0xFFFF)})), {7999, 1280, 720}},
        {"rounds down", box("moov", cat({mvhd_v0(2000, 15999), trak(px(2), px(2))})), {7999, 2, 2}},
        {"overflow clamps",
         box("moov", cat({mvhd_v1(1000, std::numeric_limits<std::uint64_t>::max() / 10), trak(px(2), px(2))})),
         {std::numeric_limits<std::uint64_t>::max() / 1000, 2, 2}},
    };
    for (const auto& c : cases) {
        auto info = read_mp4_info(c.file);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(*info, c.info) << c.name;
    }
}

TEST(ReadMp4Info, NoneForEveryMissingOrBrokenPart) {
    const Bytes video = trak(px(320), px(240));
    Bytes short_tkhd = box("trak", box("tkhd", Bytes(7, 1)));
    struct Case {
        const char* name;
        Bytes file;
    };
    // The largesize case claims 1 MiB past the end, so the walk stops before moov. 19 bytes of v0
    // and 31 of v1 are each one short of the duration, and timescale 0 leaves nothing to divide
    // by.
    const Case cases[] = {
        {"empty", {}},
        {"seven bytes", Bytes{0, 0, 0, 8, 'm', 'o', 'o'}},
        {"no moov", cat({box("ftyp", {}), mdat(20)})},
        {"largesize past the end hides moov",
         cat({large_box("mdat", Bytes(10, 0), 1u << 20), box("moov", cat({mvhd_v0(600, 4200), video}))})},
        {"no mvhd", box("moov", video)},
        {"empty mvhd", box("moov", cat({box("mvhd", {}), video}))},
        {"mvhd v0 of 19 bytes", box("moov", cat({mvhd_v0(600, 4200, 19), video}))},
        {"mvhd v1 of 31 bytes", box("moov", cat({box("mvhd", Bytes(31, 1)), video}))},
        {"timescale 0", box("moov", cat({mvhd_v0(0, 4200), video}))},
        {"only a sound track", box("moov", cat({mvhd_v0(600, 4200), trak(0, 0)}))},
        {"zero height", box("moov", cat({mvhd_v0(600, 4200), trak(px(320), 0)}))},
        {"short track header", box("moov", cat({mvhd_v0(600, 4200), short_tkhd}))},
        {"trak without tkhd", box("moov", cat({mvhd_v0(600, 4200), box("trak", box("mdia", Bytes(90, 1)))}))},
    };
    for (const auto& c : cases) EXPECT_FALSE(read_mp4_info(c.file)) << c.name;
}

// A real file from ffmpeg: the usual layout, moov after mdat.
class Mp4FromFfmpeg : public test::ScratchDir {};

TEST_F(Mp4FromFfmpeg, ReadsSizeAndDuration) {
    // Needs ffmpeg on the search path; it encodes one second of 320x240 red at 25 frames per
    // second with libx264.
    const auto path = dir / "clip.mp4";
    ProcessOptions quiet;
    // All three standard streams go to the null device, so ffmpeg's output stays out of the test
    // log.
    quiet.in = quiet.out = quiet.err = Stdio::Null;
    quiet.search_path = true;
    auto made = run_process("ffmpeg", {"-nostdin", "-y", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=1", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()},
                            quiet);
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(made->success()) << "ffmpeg exit " << made->code;
    auto bytes = read_temp_file(path);
    ASSERT_TRUE(bytes) << bytes.error();
    auto info = read_mp4_info(*bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 240u);
    // A window around the one second asked for.
    EXPECT_GE(info->durationMs, 960u);
    EXPECT_LE(info->durationMs, 1100u);

    // The same file cut before its moov, and its bytes scrambled past the ftyp.
    Bytes cut(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2));
    // The first half of the bytes holds no moov, so nothing is read.
    EXPECT_FALSE(read_mp4_info(cut));
    Bytes scrambled = *bytes;
    // From byte 32 each byte becomes i * 131 cut to 8 bits, turning every later box header into
    // garbage.
    for (std::size_t i = 32; i < scrambled.size(); ++i) scrambled[i] = static_cast<std::uint8_t>(i * 131);
    EXPECT_FALSE(read_mp4_info(scrambled));
}

}  // namespace
}  // namespace ruvo
