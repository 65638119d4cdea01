// The converter's look into MP4 and QuickTime files, on boxes built here: what
// it must find, and the files it must not take as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "convert_options.h"
#include "movie_boxes.h"

namespace {

// Big-endian, most significant byte first, as box headers store numbers: u32(12) gives 00 00 00
// 0C; u16 does the same in two bytes.
std::string u32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string u16(std::uint16_t v) { return {char(v >> 8), char(v)}; }

// The 32-bit size counts the 8-byte header too: a 4-byte body makes size 12.
std::string box(const std::string& type, const std::string& body) { return u32(std::uint32_t(8 + body.size())) + type + body; }

// The same box with a 64-bit size, as large files write them.
std::string large_box(const std::string& type, const std::string& body) {
    // Size field 1 says a 64-bit size follows the type. Its high half is written as zero, so
    // bodies stay under 4 GiB, and it counts the 16-byte header.
    return u32(1) + type + u32(0) + u32(std::uint32_t(16 + body.size())) + body;
}

// A visual sample entry: 6 reserved bytes, the data reference index and 16 more bytes, then 16-bit
// width and height at body offsets 24 and 26, then 50 bytes. That is 78 bytes in all before the
// child boxes.
std::string visual_entry(const std::string& type, int width, int height, const std::string& children) {
    std::string fields(6, '\0');  // reserved
    fields += u16(1);             // data reference index
    fields += std::string(16, '\0');
    fields += u16(std::uint16_t(width)) + u16(std::uint16_t(height));
    fields += std::string(50, '\0');
    return box(type, fields + children);
}

// The second byte is the profile the cases vary; the other bytes stay fixed.
std::string avcc(int profile) { return box("avcC", std::string{1, char(profile), 0, 40}); }

// Nests trak, mdia, then hdlr beside minf, stbl and stsd. hdlr puts the handler type after 8 zero
// bytes, and stsd claims one entry even when entry is empty, which the no-sample-entries case
// uses.
std::string track(const std::string& handler, const std::string& entry) {
    const std::string hdlr = box("hdlr", std::string(8, '\0') + handler + std::string(12, '\0'));
    const std::string stsd = box("stsd", u32(0) + u32(1) + entry);
    return box("trak", box("mdia", hdlr + box("minf", box("stbl", stsd))));
}

// ftyp carries the brand as both major and compatible brand. A 32-byte mdat comes before moov,
// whose mvhd is 100 zero bytes followed by the tracks in the given order.
std::string movie(const std::string& brand, std::initializer_list<std::string> tracks, bool large = false) {
    std::string moov_body = box("mvhd", std::string(100, '\0'));
    for (const auto& t : tracks) moov_body += t;
    return box("ftyp", brand + u32(0) + brand) + box("mdat", std::string(32, 'x')) +
           (large ? large_box("moov", moov_body) : box("moov", moov_body));
}

// The track the first cases call High profile at 1920x1080, shared by several cases.
const std::string kHigh1080 = track("vide", visual_entry("avc1", 1920, 1080, avcc(100)));

}  // namespace

TEST(MovieBoxes, FindsTheVideoAndTellsWhetherItCanBeTakenAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* codec;
        const char* pixel_format;
        int width, height, tracks;
        bool mp4, meets, as_is;
    };
    // Each failing case removes one condition. meets_preset fails without a known pixel format,
    // without h264, when wider than the preset or of odd height. usable_as_is also fails for the
    // QuickTime brand or a second track.
    const Case cases[] = {
        {"our recording: MP4, High profile", movie("isom", {kHigh1080}), "h264", "yuv420p", 1920, 1080, 1, true, true,
         true},
        {"64-bit box sizes", movie("mp42", {kHigh1080}, true), "h264", "yuv420p", 1920, 1080, 1, true, true, true},
        {"QuickTime: copied out, not taken", movie("qt  ", {kHigh1080}), "h264", "yuv420p", 1920, 1080, 1, false,
         true, false},
        {"a sound track after the video", movie("isom", {kHigh1080, track("soun", box("mp4a", std::string(28, '\0')))}),
         "h264", "yuv420p", 1920, 1080, 2, true, true, false},
        {"the sound track first", movie("isom", {track("soun", box("mp4a", std::string(28, '\0'))), kHigh1080}), "h264",
         "yuv420p", 1920, 1080, 2, true, true, false},
        {"High 4:4:4 (lossless x264)", movie("isom", {track("vide", visual_entry("avc1", 640, 480, avcc(244)))}),
         "h264", "", 640, 480, 1, true, false, false},
        {"Baseline", movie("isom", {track("vide", visual_entry("avc1", 640, 480, avcc(66)))}), "h264", "yuv420p", 640,
         480, 1, true, true, true},
        {"no avcC", movie("isom", {track("vide", visual_entry("avc1", 640, 480, ""))}), "h264", "", 640, 480, 1, true,
         false, false},
        {"wider than the preset", movie("isom", {track("vide", visual_entry("avc1", 2560, 1440, avcc(100)))}), "h264",
         "yuv420p", 2560, 1440, 1, true, false, false},
        {"odd height", movie("isom", {track("vide", visual_entry("avc1", 640, 481, avcc(100)))}), "h264", "yuv420p",
         640, 481, 1, true, false, false},
        {"MPEG-4 part 2", movie("isom", {track("vide", visual_entry("mp4v", 640, 480, ""))}), "mp4v", "", 640, 480, 1,
         true, false, false},
    };
    // The named preset must exist, so the dereference holds.
    const PresetSize preset = *preset_size("Preset1920x1080");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probe = probe_movie(c.bytes);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->codec, c.codec);
        EXPECT_EQ(probe->pixel_format, c.pixel_format);
        EXPECT_EQ(probe->width, c.width);
        EXPECT_EQ(probe->height, c.height);
        EXPECT_EQ(probe->tracks, c.tracks);
        EXPECT_EQ(probe->mp4, c.mp4);
        EXPECT_EQ(meets_preset(*probe, preset), c.meets);
        EXPECT_EQ(usable_as_is(*probe, preset), c.as_is);
    }
}

TEST(MovieBoxes, NothingForFilesWithoutAVideoTrack) {
    const std::string whole = movie("isom", {kHigh1080});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case either lacks a video track or breaks the box structure, such as a size below the
    // 8-byte header or beyond the end of the data.
    const Case cases[] = {
        {"empty", ""},
        {"a PNG", "\x89PNG\r\n\x1a\n" + std::string(40, '\0')},
        {"sound only", movie("isom", {track("soun", box("mp4a", std::string(28, '\0')))})},
        {"no moov", box("ftyp", "isom" + u32(0)) + box("mdat", "x")},
        {"cut inside moov", whole.substr(0, whole.size() - 10)},
        {"a box larger than the file", u32(4096) + "moov" + std::string(40, '\0')},
        {"a size smaller than its header", u32(4) + "moov" + std::string(40, '\0')},
        {"a sample entry too short", movie("isom", {track("vide", box("avc1", std::string(20, '\0')))})},
        {"no sample entries", movie("isom", {track("vide", "")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(probe_movie(c.bytes));
    }
}

TEST(MovieBoxes, MissingFileGivesNothing) {
    // A path that cannot be opened gives no probe result.
    EXPECT_FALSE(probe_video("/nonexistent/ruvo-avconvert-test.mp4"));
}
