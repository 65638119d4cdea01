/*
 * Reads a recording in this process with libavformat. open_video opens the file, examines its
 * streams with one decoder thread each and picks the best video stream; probe_video reports that
 * stream's codec, pixel format and size; copy_video_to_mp4 writes its packets unchanged as the
 * single stream of a new MP4. Custom deleters put the contexts and the packet into unique_ptr, so
 * an early return releases them.
 */
#include "probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct InputCloser {
    // avformat_close_input closes the input and frees the context; it is given the address of the
    // local copy of the pointer.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    // An output context opens its I/O only when writing starts, so pb is closed only if it was
    // opened, before the context is freed.
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string av_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror fills the zeroed buffer with the library's text for the error code.
    av_strerror(error, text, sizeof text);
    return text;
}

// The input with its streams examined, and the index of its first video stream.
ruvo::Result<std::pair<Input, int>> open_video(const std::string& path) {
    // This sets the library's global log level, so only errors are printed for every later call as
    // well.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* raw = nullptr;
    if (int e = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); e < 0)
        return ruvo::fail(path + ": " + av_text(e));
    Input input(raw);
    // The picture format needs a look at the first frames; one decoder thread
    // is plenty for that and starts at once.
    std::vector<AVDictionary*> options(input->nb_streams, nullptr);
    // avformat_find_stream_info expects one dictionary per stream, in stream order.
    for (auto& o : options) av_dict_set(&o, "threads", "1", 0);
    const int found = avformat_find_stream_info(input.get(), options.data());
    // Each dictionary comes back holding only the options the library did not use, so all of them
    // are freed here.
    for (auto& o : options) av_dict_free(&o);
    if (found < 0) return ruvo::fail(path + ": " + av_text(found));
    // Returns the chosen stream's index, or a negative error when the file has no video stream.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return ruvo::fail(path + ": no video stream");
    return std::pair<Input, int>(std::move(input), index);
}

}  // namespace

std::optional<VideoProbe> probe_video(const std::string& path) {
    auto opened = open_video(path);
    if (!opened) return std::nullopt;
    const AVCodecParameters* p = opened->first->streams[opened->second]->codecpar;
    VideoProbe probe;
    probe.codec = avcodec_get_name(p->codec_id);
    // av_get_pix_fmt_name returns null for an unknown or unset format, which leaves pixel_format
    // empty.
    if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format))) probe.pixel_format = name;
    probe.width = p->width;
    probe.height = p->height;
    return probe;
}

ruvo::Status copy_video_to_mp4(const std::string& source, const std::string& output) {
    auto opened = open_video(source);
    if (!opened) return ruvo::fail(opened.error());
    // Borrowed pointer: opened keeps the input open until this function returns.
    AVFormatContext* in = opened->first.get();
    const int video = opened->second;
    AVStream* in_stream = in->streams[video];

    AVFormatContext* raw = nullptr;
    // Naming the "mp4" muxer makes the output MP4 whatever the file's extension is.
    if (int e = avformat_alloc_output_context2(&raw, nullptr, "mp4", output.c_str()); e < 0)
        return ruvo::fail(output + ": " + av_text(e));
    Output out(raw);
    AVStream* out_stream = avformat_new_stream(out.get(), nullptr);
    if (out_stream == nullptr) return ruvo::fail("out of memory");
    if (int e = avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar); e < 0)
        return ruvo::fail(av_text(e));
    out_stream->codecpar->codec_tag = 0;  // the MP4 muxer picks its own
    // A starting value only: write_header may choose another time base, which is why each packet
    // is rescaled below.
    out_stream->time_base = in_stream->time_base;

    // Resetting out first closes the file before it is removed, so no partial output is left
    // behind.
    auto failed = [&](const std::string& text) {
        out.reset();
        std::remove(output.c_str());
        return ruvo::fail(output + ": " + text);
    };
    if (int e = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE); e < 0) return failed(av_text(e));
    if (int e = avformat_write_header(out.get(), nullptr); e < 0) return failed(av_text(e));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return failed("out of memory");
    int e = 0;
    while ((e = av_read_frame(in, packet.get())) >= 0) {
        if (packet->stream_index == video) {
            av_packet_rescale_ts(packet.get(), in_stream->time_base, out_stream->time_base);
            packet->stream_index = 0;
            // -1 marks the byte position as unknown, since the input's offsets mean nothing in the
            // new file.
            packet->pos = -1;
            if (int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0) return failed(av_text(w));
        }
        // Every packet, video or not, is released before the next read reuses it.
        av_packet_unref(packet.get());
    }
    // The loop normally ends at AVERROR_EOF; any other negative value is a read error.
    if (e != AVERROR_EOF) return failed(av_text(e));
    if (int w = av_write_trailer(out.get()); w < 0) return failed(av_text(w));
    // Closing the I/O flushes the last bytes, so a failure here still counts and removes the file.
    if (int w = avio_closep(&out->pb); w < 0) return failed(av_text(w));
    return {};
}
