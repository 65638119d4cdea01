#include "stream_recorder.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "stop_request.h"
#include "support/usable_cpus.h"

namespace {

// A stream that gives no frame in this time has stalled.
constexpr guint kFirstFrameSeconds = 15;
// Finishing the file takes moments; one that does not finish in this time
// never will, and the caller must not wait for ever.
constexpr guint kFinishSeconds = 10;

struct Recording {
    GstElement* pipeline = nullptr;
    GstElement* crop = nullptr;
    GstElement* size = nullptr;
    const GeometryForFrames* geometry = nullptr;
    std::optional<double> seconds;
    bool first_frame = false;
    bool eos_sent = false;
    std::atomic<bool> stop_stream{false};  // the stream's thread ends it
    bool eos_pushed = false;               // on the stream's thread only
    bool first_frame_seen = false;         // on the stream's thread only
    gint64 first_frame_time = 0;           // on the stream's thread only, microseconds
    bool finished = false;  // EOS came out at the end
    std::string error;
    guint timer = 0;

    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    // Stops the pipeline (its threads end) before the main loop's sources
    // that point here go: the bus watch, the timers, a pending first frame.
    ~Recording() {
        if (pipeline != nullptr) gst_element_set_state(pipeline, GST_STATE_NULL);
        while (g_source_remove_by_user_data(this)) {
        }
        if (crop != nullptr) gst_object_unref(crop);
        if (size != nullptr) gst_object_unref(size);
        if (pipeline != nullptr) gst_object_unref(pipeline);
    }
};

gboolean on_not_finished(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    if (!r.finished && r.error.empty()) r.error = "the recording could not be finished";
    return G_SOURCE_REMOVE;
}

// The end is asked for here and put in by the stream's own thread, right
// after the source, with the next frame: pipewiresrc takes an EOS sent to it
// but never passes it on, and sending one downstream from this thread would
// wait for the stream's lock.
void end_recording(Recording& r) {
    if (r.eos_sent) return;
    r.eos_sent = true;
    r.stop_stream = true;
    g_timeout_add_seconds(kFinishSeconds, on_not_finished, &r);
}

gboolean on_time_up(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    r.timer = 0;
    end_recording(r);
    return G_SOURCE_REMOVE;
}

gboolean on_no_frame(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    r.timer = 0;
    if (!r.first_frame && r.error.empty()) r.error = "the screen cast gave no picture";
    return G_SOURCE_REMOVE;
}

// From the main loop: the first frame starts the clock of the recording.
gboolean on_first_frame(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    r.first_frame = true;
    if (r.timer != 0) g_source_remove(r.timer);
    r.timer = 0;
    if (r.seconds) r.timer = g_timeout_add(static_cast<guint>(*r.seconds * 1000 + 0.5), on_time_up, &r);
    return G_SOURCE_REMOVE;
}

// On the stream's thread, before the frames' caps go on: crop and size
// follow from the frame size. The first frame is told to the main loop; once
// the end is asked for, the next frame gives way to the end of the stream.
GstPadProbeReturn on_source_data(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (r.eos_pushed) return GST_PAD_PROBE_DROP;
        if (r.stop_stream) {
            r.eos_pushed = true;
            GstPad* peer = gst_pad_get_peer(pad);
            gst_pad_send_event(peer, gst_event_new_eos());
            gst_object_unref(peer);
            return GST_PAD_PROBE_DROP;
        }
        // The stream's own timestamps may be missing or from another
        // clock; the recording's time counts from its first frame.
        const gint64 now = g_get_monotonic_time();
        if (!r.first_frame_seen) {
            r.first_frame_seen = true;
            r.first_frame_time = now;
            g_idle_add(on_first_frame, &r);
        }
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(now - r.first_frame_time) * GST_USECOND;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
        info->data = buffer;
        return GST_PAD_PROBE_PASS;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_PASS;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    auto g = (*r.geometry)(width, height);
    if (!g) {
        GST_ELEMENT_ERROR(r.pipeline, STREAM, FORMAT, ("%s", g.error().c_str()), (nullptr));
        return GST_PAD_PROBE_DROP;
    }
    g_object_set(r.crop, "left", g->crop.x, "top", g->crop.y, "right", width - g->crop.x - g->crop.width, "bottom",
                 height - g->crop.y - g->crop.height, nullptr);
    GstCaps* out = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, g->width,
                                       "height", G_TYPE_INT, g->height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                       "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
    g_object_set(r.size, "caps", out, nullptr);
    gst_caps_unref(out);
    return GST_PAD_PROBE_PASS;
}

// Setting the crop and size above asks upstream to negotiate again; the
// stream's format stays as it is (the elements after it adapt), and
// pipewiresrc would stall renegotiating with the screen cast.
GstPadProbeReturn drop_reconfigure(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    return GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_PASS;
}

gboolean on_bus(GstBus*, GstMessage* message, gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS: r.finished = true; break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            if (r.error.empty()) r.error = error->message;
            g_error_free(error);
            break;
        }
        default: break;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::string recording_file_elements(const std::string&) {
    // Every frame x264 holds back (look-ahead, B-frames, a frame per thread)
    // is one more to encode after the last grab, while the user waits: the
    // threads, one a CPU the tool may use, share each frame in slices instead.
    // MP4 whatever the file's name: the converter then takes it as it is.
    return "x264enc speed-preset=veryfast pass=qual quantizer=23 threads=" + std::to_string(ruvo::usable_cpus()) +
           " sliced-threads=true rc-lookahead=0 sync-lookahead=0 bframes=0"
           " ! video/x-h264,profile=high,stream-format=avc ! mp4mux ! filesink name=sink";
}

namespace {

// The recording's run; empty when it ended well. The file is closed when it returns.
std::string run_recording(int remote, unsigned node, const GeometryForFrames& geometry, std::optional<double> seconds,
                          const std::string& output) {
    GError* error = nullptr;
    // keepalive-time repeats the last frame while the screen stands still, so
    // the recording runs its full length; videorate makes it 30 a second.
    // (GStreamer's h264parse is in plugins-bad; x264enc gives mp4mux the
    // stream format it takes directly.)
    char description[640];
    std::snprintf(description, sizeof description,
                  "pipewiresrc name=source fd=%d path=%u keepalive-time=100 always-copy=true"
                  " ! videocrop name=crop ! videoconvert ! videoscale ! videorate ! capsfilter name=size ! %s",
                  remote, node, recording_file_elements(output).c_str());
    Recording r;
    r.geometry = &geometry;
    r.seconds = seconds;
    r.pipeline = gst_parse_launch(description, &error);
    if (r.pipeline == nullptr || error != nullptr) {
        std::string text = std::string("cannot build the recording: ") + (error ? error->message : "unknown");
        if (error != nullptr) g_error_free(error);
        return text;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(r.pipeline), "source");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(r.pipeline), "sink");
    r.crop = gst_bin_get_by_name(GST_BIN(r.pipeline), "crop");
    r.size = gst_bin_get_by_name(GST_BIN(r.pipeline), "size");
    g_object_set(sink, "location", output.c_str(), nullptr);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                      on_source_data, &r, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, drop_reconfigure, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(source);
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(r.pipeline);
    gst_bus_add_watch(bus, on_bus, &r);
    gst_object_unref(bus);

    r.timer = g_timeout_add_seconds(kFirstFrameSeconds, on_no_frame, &r);
    if (gst_element_set_state(r.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        r.error = "the recording did not start";
    while (!r.finished && r.error.empty()) {
        g_main_context_iteration(nullptr, TRUE);
        if (stop_requested() && !r.eos_sent) {
            if (!r.first_frame) r.error = "stopped before the first frame";
            end_recording(r);
        }
    }
    return r.error;
}

}  // namespace

ruvo::Status record_stream(int remote, unsigned node, const GeometryForFrames& geometry, std::optional<double> seconds,
                           const std::string& output) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string text = std::string("cannot start GStreamer: ") + error->message;
        g_error_free(error);
        return ruvo::fail(text);
    }
    const std::string failure = run_recording(remote, node, geometry, seconds, output);
    if (!failure.empty()) {
        std::remove(output.c_str());
        return ruvo::fail(failure);
    }
    return {};
}
