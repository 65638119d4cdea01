#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxWidth = 1920, kMaxHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr AVRational kMilliseconds{1, 1000};

std::string encoder_error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketRelease {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct MuxerFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr picture_frame(int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

}  // namespace

VideoSize encoded_size(int width, int height) {
    width &= ~1;
    height &= ~1;
    if (width <= kMaxWidth && height <= kMaxHeight) return {width, height};
    // The side that overshoots more sets the scale.
    const double scale = std::min(double(kMaxWidth) / width, double(kMaxHeight) / height);
    const int w = std::max(2, static_cast<int>(width * scale) & ~1);
    const int h = std::max(2, static_cast<int>(height * scale) & ~1);
    return {std::min(w, kMaxWidth), std::min(h, kMaxHeight)};
}

EncoderTuning tuning_for(int cpus) {
    EncoderTuning t;
    t.threads = std::clamp(cpus, 1, 16);
    return t;
}

std::string x264_params(const EncoderTuning& t) {
    // A frame per thread rather than slices of each frame, B-frames, and a
    // look-ahead that lets mb-tree spend bits on what later frames reuse: a
    // scrolling screen then takes far fewer bytes for the same likeness than
    // with every frame written at once (sliced threads, no B-frames, no
    // look-ahead made a file twice a plain veryfast encode's). The price is
    // the frames held back (look-ahead, B-frames, one per thread), encoded
    // after the last grab: measured on a busy machine, the recorder still
    // returned sooner after its length than a plain ffmpeg recording did.
    // The rest was chosen on that screen, recorded over the same stretch as
    // a plain veryfast encode: two reference frames searched with the small
    // diamond (a scroll moves a few pixels a frame, so the wider hexagon
    // found little more and cost the time the second reference needs),
    // trellis quantisation, adaptive quantisation that favours dark flat
    // areas (aq-mode 3) and a lighter deblocking filter, which keeps text
    // edges. Each took a few per cent off the size at the same likeness
    // (1 - SSIM); together, at CRF 23 on 6 CPUs, the file came out 7%
    // smaller than plain veryfast's with 8% less of the picture lost.
    return "threads=" + std::to_string(t.threads) + ":sync-lookahead=0:rc-lookahead=" +
           std::to_string(t.lookahead) + ":bframes=" + std::to_string(t.bframes) +
           ":ref=2:me=dia:trellis=1:aq-mode=3:deblock=-1,-1:crf=" + std::to_string(t.crf);
}

struct VideoEncoder::State {
    std::string path;
    std::unique_ptr<AVFormatContext, MuxerFree> muxer;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    AVStream* stream = nullptr;
    int source_width = 0, source_height = 0;

    // The grabber converts into `spare`; the encoder thread takes `waiting`.
    FramePtr spare;
    std::mutex lock;
    std::condition_variable changed;
    FramePtr waiting;   // guarded by lock
    bool ending = false;  // guarded by lock
    std::string failure;  // guarded by lock: the encoder's first error
    std::thread worker;

    // The encoder thread's own.
    std::unique_ptr<AVPacket, PacketRelease> held;  // written when the next arrives

    int cpus = 1;
    std::string open_encoder(const AVCodec* h264);
    void run(const AVCodec* h264);
    int write_packets();
    int write_held(std::int64_t duration);
};

int VideoEncoder::State::write_held(std::int64_t duration) {
    if (!held) return 0;
    held->duration = duration;
    av_packet_rescale_ts(held.get(), kMilliseconds, stream->time_base);
    held->stream_index = stream->index;
    const int e = av_interleaved_write_frame(muxer.get(), held.get());
    held.reset();
    return e;
}

// Writes every packet the encoder has ready, one behind: the last one's
// duration is known only at the end. The others go without one, as the
// file's sample times come from the decoding times; with frames reordered a
// duration from one decoding time to the next would carry a frame's end past
// the end of the last frame shown.
int VideoEncoder::State::write_packets() {
    for (;;) {
        std::unique_ptr<AVPacket, PacketRelease> packet(av_packet_alloc());
        if (!packet) return AVERROR(ENOMEM);
        const int e = avcodec_receive_packet(codec.get(), packet.get());
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return 0;
        if (e < 0) return e;
        if (held) {
            if (int w = write_held(0); w < 0) return w;
        }
        held = std::move(packet);
    }
}

// x264 starts on the encoder thread, so the first grabs need not wait for it.
std::string VideoEncoder::State::open_encoder(const AVCodec* h264) {
    AVCodecContext* c = codec.get();
    const EncoderTuning tuning = tuning_for(cpus);
    c->thread_count = tuning.threads;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "x264-params", x264_params(tuning).c_str(), 0);
    const int opened = avcodec_open2(c, h264, &options);
    av_dict_free(&options);
    if (opened < 0) return (std::string("cannot start x264: ") + encoder_error_text(opened));

    stream = avformat_new_stream(muxer.get(), nullptr);
    if (stream == nullptr) return "out of memory";
    stream->time_base = kMilliseconds;
    if (int e = avcodec_parameters_from_context(stream->codecpar, c); e < 0)
        return encoder_error_text(e);

    if (int e = avformat_write_header(muxer.get(), nullptr); e < 0) return path + ": " + encoder_error_text(e);
    return {};
}

void VideoEncoder::State::run(const AVCodec* h264) {
    if (std::string failed = open_encoder(h264); !failed.empty()) {
        std::lock_guard guard(lock);
        failure = failed;
        ending = true;
        changed.notify_all();
        return;
    }
    for (;;) {
        FramePtr frame;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return waiting || ending; });
            frame = std::move(waiting);
            changed.notify_all();
            if (!frame && ending) return;
        }
        int e = avcodec_send_frame(codec.get(), frame.get());
        if (e >= 0) e = write_packets();
        if (e < 0) {
            std::lock_guard guard(lock);
            if (failure.empty()) failure = "encoding failed: " + encoder_error_text(e);
            ending = true;
            changed.notify_all();
            return;
        }
        // Handed back for the next conversion when the grabber has none.
        std::lock_guard guard(lock);
        if (!spare && av_frame_is_writable(frame.get())) spare = std::move(frame);
    }
}

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoEncoder::~VideoEncoder() {
    if (!state_) return;
    if (state_->worker.joinable()) {
        {
            std::lock_guard guard(state_->lock);
            state_->ending = true;
            state_->waiting.reset();
            state_->changed.notify_all();
        }
        state_->worker.join();
    }
    const std::string path = state_->path;
    state_.reset();
    std::remove(path.c_str());
}

ruvo::Result<std::unique_ptr<VideoEncoder>> VideoEncoder::start(const std::string& path, int width, int height,
                                                                int cpus) {
    const VideoSize size = encoded_size(width, height);
    if (size.width < 2 || size.height < 2) return ruvo::fail("the rectangle is too small to record");
    av_log_set_level(AV_LOG_ERROR);
    auto s = std::make_unique<State>();
    s->path = path;
    s->source_width = width;
    s->source_height = height;
    auto failed = [&](const std::string& text) {
        s.reset();
        std::remove(path.c_str());
        return ruvo::fail(text);
    };

    // MP4 whatever the name: the converter then takes the file as it is.
    const AVOutputFormat* container = av_guess_format("mp4", nullptr, nullptr);
    AVFormatContext* raw_muxer = nullptr;
    if (int e = avformat_alloc_output_context2(&raw_muxer, container, nullptr, path.c_str()); e < 0)
        return failed(path + ": " + encoder_error_text(e));
    s->muxer.reset(raw_muxer);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) return failed("this ffmpeg has no libx264 encoder");
    s->codec.reset(avcodec_alloc_context3(h264));
    if (!s->codec) return failed("out of memory");
    AVCodecContext* c = s->codec.get();
    c->width = size.width;
    c->height = size.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kMilliseconds;
    c->framerate = AVRational{kFramesPerSecond, 1};
    c->gop_size = 10 * kFramesPerSecond;
    if (s->muxer->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    s->cpus = cpus;

    // Bicubic, as ffmpeg converts by default: the colour planes are halved
    // either way, and a bilinear halving blurs them. At CRF 24 bilinear lost
    // a tenth more of the picture for 5% fewer bytes, a worse trade than a
    // lower CRF gives, and bicubic costs no CPU time worth counting.
    s->scaler.reset(sws_getContext(width & ~1, height & ~1, AV_PIX_FMT_BGR0, size.width, size.height,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!s->scaler) return failed("cannot convert the screen's pixels");
    s->spare = picture_frame(size.width, size.height);
    if (!s->spare) return failed("out of memory");

    if (int e = avio_open(&s->muxer->pb, path.c_str(), AVIO_FLAG_WRITE); e < 0)
        return failed(path + ": " + encoder_error_text(e));
    State* state = s.get();
    s->worker = std::thread([state, h264] { state->run(h264); });
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(s)));
}

bool VideoEncoder::ready() const {
    std::lock_guard guard(state_->lock);
    return !state_->waiting;
}

ruvo::Status VideoEncoder::push(const std::uint32_t* pixels, std::size_t stride, std::int64_t ms) {
    State& s = *state_;
    FramePtr frame;
    {
        std::lock_guard guard(s.lock);
        frame = std::move(s.spare);
    }
    if (!frame || av_frame_make_writable(frame.get()) < 0) {
        frame = picture_frame(s.codec->width, s.codec->height);
        if (!frame) return ruvo::fail("out of memory");
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels);
    const int source_stride = static_cast<int>(stride * 4);
    sws_scale(s.scaler.get(), &source, &source_stride, 0, s.source_height & ~1, frame->data, frame->linesize);
    frame->pts = ms;

    std::unique_lock guard(s.lock);
    s.changed.wait(guard, [&] { return !s.waiting || s.ending; });
    if (!s.failure.empty()) return ruvo::fail(s.failure);
    if (s.ending) return ruvo::fail("the recording has ended");
    s.waiting = std::move(frame);
    s.changed.notify_all();
    return {};
}

ruvo::Status VideoEncoder::finish(std::int64_t end_ms) {
    State& s = *state_;
    {
        std::lock_guard guard(s.lock);
        s.ending = true;
        s.changed.notify_all();
    }
    s.worker.join();
    std::string failure;
    {
        std::lock_guard guard(s.lock);
        failure = s.failure;
    }
    int e = 0;
    if (failure.empty()) {
        e = avcodec_send_frame(s.codec.get(), nullptr);
        if (e >= 0) e = s.write_packets();
        // The last packet lasts until the recording's end.
        if (e >= 0 && s.held) e = s.write_held(std::max<std::int64_t>(end_ms - s.held->pts, 1));
        if (e >= 0) e = av_write_trailer(s.muxer.get());
        if (e >= 0) e = avio_closep(&s.muxer->pb);
        if (e < 0) failure = s.path + ": " + encoder_error_text(e);
    }
    if (!failure.empty()) return ruvo::fail(failure);  // the destructor removes the file
    state_.reset();
    return {};
}
