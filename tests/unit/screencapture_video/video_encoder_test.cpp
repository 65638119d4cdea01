// The recording's encoder: the size it makes, and the file it writes, read
// back with the program's MP4 reader, the converter's look into the file and
// a decoder.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "capture/mp4_reader.h"
#include "convert_options.h"
#include "movie_boxes.h"
#include "video_encoder.h"

namespace fs = std::filesystem;

class VideoEncoderFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ruvo-video-encoder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::uint8_t> bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

namespace {

// A picture of one colour, 0x00RRGGBB, with rows `stride` pixels apart.
std::vector<std::uint32_t> solid(int width, int height, std::size_t stride, std::uint32_t colour) {
    std::vector<std::uint32_t> pixels(stride * static_cast<std::size_t>(height), 0xFFFFFFFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = colour;
    return pixels;
}

struct Decoded {
    std::vector<double> seconds;  // each frame's time
    int y = -1, u = -1, v = -1;   // the first frame's centre sample
    int b_frames = 0;             // frames shown before one decoded ahead of them
};

Decoded decode(const fs::path& path) {
    Decoded out;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* stream = input->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            out.seconds.push_back(double(frame->best_effort_timestamp) * av_q2d(stream->time_base));
            if (frame->pict_type == AV_PICTURE_TYPE_B) ++out.b_frames;
            if (out.y < 0) {
                const int cx = frame->width / 2, cy = frame->height / 2;
                out.y = frame->data[0][cy * frame->linesize[0] + cx];
                out.u = frame->data[1][(cy / 2) * frame->linesize[1] + cx / 2];
                out.v = frame->data[2][(cy / 2) * frame->linesize[2] + cx / 2];
            }
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
    return out;
}

}  // namespace

TEST(VideoEncoderSize, EvenSidesWithin1920x1080) {
    struct Case {
        int width, height;
        int want_width, want_height;
    };
    const Case cases[] = {
        {321, 241, 320, 240},      // odd sides lose a row and a column
        {1920, 1080, 1920, 1080},  // the largest kept as it is
        {3840, 2160, 1920, 1080},  // halved
        {2400, 1000, 1920, 800},   // too wide: the width sets the scale
        {1200, 1500, 864, 1080},   // too high: the height does
        {5120, 1440, 1920, 540},   // two monitors side by side
        {2, 2, 2, 2},
        {1, 9, 0, 8},              // too narrow to record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const VideoSize size = encoded_size(c.width, c.height);
        EXPECT_EQ(size.width, c.want_width);
        EXPECT_EQ(size.height, c.want_height);
    }
}

// x264 is told what the tuning says: a thread per CPU, and on two CPUs or
// fewer a smaller encode than on more.
TEST(VideoEncoderTuning, FollowsTheCpus) {
    for (int cpus : {1, 2, 3, 8}) {
        SCOPED_TRACE(cpus);
        const EncoderTuning t = tuning_for(cpus);
        EXPECT_EQ(t.threads, cpus);
        const std::string params = x264_params(t);
        EXPECT_NE(params.find("threads=" + std::to_string(cpus) + ":"), std::string::npos) << params;
        const std::size_t crf = params.find(":crf=");
        ASSERT_NE(crf, std::string::npos) << params;
        EXPECT_DOUBLE_EQ(std::stod(params.substr(crf + 5)), t.crf) << params;
    }
    EXPECT_EQ(tuning_for(0).threads, 1);
}

// Frames at uneven times (grabs skipped on a busy machine) come out at those
// times, also those the encoder reordered as B-frames, the file lasts until
// the given end, in the right colours, as an MP4 the converter takes as it
// is, whatever the file's name.
TEST_F(VideoEncoderFile, WritesTheFramesAtTheirTimesAsAnMp4) {
    const fs::path path = dir / "rec.mov";
    const int width = 321, height = 241;
    const std::size_t stride = 336;  // rows with padding, as the X server gives them
    auto encoder = VideoEncoder::start(path.string(), width, height, 2);
    ASSERT_TRUE(encoder) << encoder.error();
    // Pure red, then blue: the channels must not be swapped.
    const auto red = solid(width, height, stride, 0x00FF0000);
    const std::int64_t times[] = {0, 33, 67, 200, 233, 600, 633, 667, 700};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        // Then blue, with a white block moving along the top: frames that differ.
        auto pixels = i == 0 ? red : solid(width, height, stride, 0x000000FF);
        for (std::size_t y = 0; y < 32 && i > 0; ++y)
            for (std::size_t x = 0; x < 32; ++x) pixels[y * stride + i * 24 + x] = 0x00FFFFFF;
        ASSERT_TRUE((*encoder)->push(pixels.data(), stride, times[i]));
    }
    ASSERT_TRUE((*encoder)->finish(1000));

    const auto bytes = bytes_of(path);
    const auto info = ruvo::read_mp4_info(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 240u);
    EXPECT_NEAR(double(info->durationMs), 1000.0, 2.0);

    const auto probe = probe_movie(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(probe);
    EXPECT_TRUE(usable_as_is(*probe, *preset_size("Preset1920x1080")));

    const Decoded decoded = decode(path);
    ASSERT_EQ(decoded.seconds.size(), std::size(times));
    EXPECT_GT(decoded.b_frames, 0) << "no frame was reordered, so the times were not checked through B-frames";
    for (std::size_t i = 0; i < std::size(times); ++i)
        EXPECT_NEAR(decoded.seconds[i] - decoded.seconds[0], double(times[i]) / 1000.0, 0.002) << i;
    // BT.601 studio range: red is Y 81, Cb 90, Cr 240.
    EXPECT_NEAR(decoded.y, 81, 3);
    EXPECT_NEAR(decoded.u, 90, 3);
    EXPECT_NEAR(decoded.v, 240, 3);
}

TEST_F(VideoEncoderFile, LargeAreasAreScaledDown) {
    const fs::path path = dir / "big.mp4";
    auto encoder = VideoEncoder::start(path.string(), 2400, 1000, 2);
    ASSERT_TRUE(encoder) << encoder.error();
    const auto grey = solid(2400, 1000, 2400, 0x00808080);
    ASSERT_TRUE((*encoder)->push(grey.data(), 2400, 0));
    ASSERT_TRUE((*encoder)->finish(100));
    const auto info = ruvo::read_mp4_info(bytes_of(path));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 1920u);
    EXPECT_EQ(info->height, 800u);
}

TEST_F(VideoEncoderFile, FailuresLeaveNoFile) {
    auto unwritable = VideoEncoder::start((dir / "missing" / "rec.mov").string(), 64, 64, 1);
    ASSERT_FALSE(unwritable);
    EXPECT_NE(unwritable.error().find("rec.mov"), std::string::npos) << unwritable.error();

    EXPECT_FALSE(VideoEncoder::start((dir / "tiny.mov").string(), 1, 64, 1));
    EXPECT_FALSE(fs::exists(dir / "tiny.mov"));

    // Stopped without finishing (the tool failed midway): the cut file goes.
    const fs::path abandoned = dir / "abandoned.mov";
    {
        auto encoder = VideoEncoder::start(abandoned.string(), 64, 64, 1);
        ASSERT_TRUE(encoder);
        const auto pixels = solid(64, 64, 64, 0);
        ASSERT_TRUE((*encoder)->push(pixels.data(), 64, 0));
        EXPECT_TRUE(fs::exists(abandoned));
    }
    EXPECT_FALSE(fs::exists(abandoned));
}
