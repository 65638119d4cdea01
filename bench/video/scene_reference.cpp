// scene-reference VIDEO WIDTH HEIGHT > frames.rgb: for each frame of VIDEO, in
// the order shown, the screen it was grabbed from, as raw RGB frames for
// ffmpeg's ssim filter: what the encoding lost.
//
// The benchmark's screen is the busy desktop picture scrolling (ffplay's
// scroll filter), so every moment's screen is that picture rolled by some
// rows; each decoded frame is matched to the roll that fits it best.
// Standard error gets "FRAMES DISTINCT": the decoded frames, and how many
// different screens they show (a grab skipped on a busy machine shows the
// same one again).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "busy_screen.h"

namespace {

constexpr int kColumnStep = 4;

// BT.601 studio-range luma, as the encoders' conversion makes it.
double luma(const std::uint8_t* rgb) { return 16.0 + (65.738 * rgb[0] + 129.057 * rgb[1] + 25.064 * rgb[2]) / 256.0; }

struct Match {
    double seconds;
    int roll;
};

int best_roll(const std::vector<double>& frame_rows, const std::vector<double>& scene_rows) {
    const int height = static_cast<int>(scene_rows.size());
    int best = 0;
    double best_cost = INFINITY;
    for (int k = 0; k < height; ++k) {
        double cost = 0;
        for (int y = 0; y < height && cost < best_cost; y += 2) cost += std::fabs(frame_rows[y] - scene_rows[(y + k) % height]);
        if (cost < best_cost) {
            best_cost = cost;
            best = k;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scene-reference VIDEO WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const std::vector<std::uint8_t> scene = ruvo::bench::busy_screen_rgb(width, height);
    std::vector<double> scene_rows(height);
    for (int y = 0; y < height; ++y) {
        double sum = 0;
        for (int x = 0; x < width; x += kColumnStep) sum += luma(&scene[(std::size_t(y) * width + x) * 3]);
        scene_rows[y] = sum;
    }

    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, argv[1], nullptr, nullptr) < 0 || avformat_find_stream_info(input, nullptr) < 0) {
        std::fprintf(stderr, "scene-reference: cannot read %s\n", argv[1]);
        return 1;
    }
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* stream = input->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0) return 1;
    if (codec->width != width || codec->height != height) {
        std::fprintf(stderr, "scene-reference: the video is %dx%d, the scene %dx%d\n", codec->width, codec->height,
                     width, height);
        return 1;
    }

    std::vector<Match> matches;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            std::vector<double> rows(height);
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* line = frame->data[0] + std::size_t(y) * frame->linesize[0];
                double sum = 0;
                for (int x = 0; x < width; x += kColumnStep) sum += line[x];
                rows[y] = sum;
            }
            const double seconds = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            matches.push_back({seconds, best_roll(rows, scene_rows)});
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    if (matches.size() < 2) return 1;
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.seconds < b.seconds; });

    std::set<int> distinct;
    for (const Match& m : matches) distinct.insert(m.roll);
    std::fprintf(stderr, "%zu %zu\n", matches.size(), distinct.size());
    const std::size_t row_bytes = std::size_t(width) * 3;
    for (const Match& m : matches)
        for (int y = 0; y < height; ++y)
            if (std::fwrite(&scene[std::size_t((y + m.roll) % height) * row_bytes], 1, row_bytes, stdout) != row_bytes)
                return 1;
    return 0;
}
