/*
 * Records one screencopy output into a file with GStreamer, driving the default GLib main context
 * until the file is finished or a failure is kept. run() arms a first-frame timeout and follows
 * the output. Each picture is cropped into Recording::latest, and the first one also fixes the
 * geometry and builds the pipeline. A ticker then pushes copies of the newest picture, timed by
 * frame number. End-of-stream goes out after the asked frame count or on a stop request, bus
 * messages mark the file finished or failed, and any failure deletes the output.
 */
#include "screencopy_recorder.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "portal/recording_geometry.h"
#include "stop_request.h"
#include "portal/stream_recorder.h"

namespace {

constexpr int kFramesPerSecond = 30;
// The first picture comes within a frame or two; one that takes longer than
// this will not come.
constexpr guint kFirstFrameSeconds = 15;
// Finishing the file takes moments; one that does not finish in this time
// never will.
constexpr guint kFinishSeconds = 10;
// Frames waiting for the encoder: past this the next push waits, so a slow
// machine makes the recording take longer, not its memory grow.
constexpr guint64 kQueuedFrames = 30;

// Holds everything the GLib callbacks share; they get its address as user data. It lives on
// run()'s stack, so the destructor stops the pipeline and removes the sources carrying this
// pointer before freeing buffers.
struct Recording {
    LogicalRect monitor;
    LogicalRect area;
    std::optional<double> seconds;
    std::string output;

    std::optional<RecordingGeometry> geometry;
    GstBuffer* latest = nullptr;  // the area of the newest picture, BGRx
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;
    gint64 start = 0;  // monotonic microseconds of the first frame
    guint64 pushed = 0;
    guint ticker = 0;
    bool eos_sent = false;
    bool finished = false;
    std::string error;

    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording() {
        if (pipeline != nullptr) gst_element_set_state(pipeline, GST_STATE_NULL);
        // Each call removes one matching source, so this repeats until none is left.
        while (g_source_remove_by_user_data(this)) {
        }
        if (latest != nullptr) gst_buffer_unref(latest);
        if (source != nullptr) gst_object_unref(source);
        if (pipeline != nullptr) gst_object_unref(pipeline);
    }

    // Only the first reason is kept, so later follow-on errors do not hide it. A non-empty error
    // ends run()'s loop.
    void fail(const std::string& why) {
        if (error.empty()) error = why;
    }
};

// The part of the picture the recording keeps, as a buffer of its own.
GstBuffer* area_buffer(const Image& picture, const PixelRect& crop) {
    // Rows are copied one by one because the picture's rows go on beyond the crop. At 4 bytes a
    // BGRx pixel, a crop 1280 wide gives 5120 bytes a row.
    const std::size_t row_bytes = std::size_t(crop.width) * 4;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, row_bytes * crop.height, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int y = 0; y < crop.height; ++y)
        std::memcpy(map.data + row_bytes * y, picture.row(crop.y + y) + crop.x, row_bytes);
    gst_buffer_unmap(buffer, &map);
    return buffer;
}

// Fires kFinishSeconds after end-of-stream was sent; without an EOS message on the bus by then,
// the recording fails.
gboolean on_not_finished(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    if (!r.finished) r.fail("the recording could not be finished");
    return G_SOURCE_REMOVE;
}

// The eos_sent guard makes a repeated stop or count end do nothing. The ticker is removed first so
// that no push follows end-of-stream.
void end_recording(Recording& r) {
    if (r.eos_sent) return;
    r.eos_sent = true;
    if (r.ticker != 0) g_source_remove(r.ticker);
    r.ticker = 0;
    GstFlowReturn flow;
    g_signal_emit_by_name(r.source, "end-of-stream", &flow);
    g_timeout_add_seconds(kFinishSeconds, on_not_finished, &r);
}

// For example, 2.5 seconds gives llround(75.0), which is 75 frames.
guint64 total_frames(const Recording& r) {
    return static_cast<guint64>(std::llround(*r.seconds * kFramesPerSecond));
}

// Every frame that is due by now, each the newest picture; the time of a
// frame is its number, so the file is exactly as long as asked.
void push_due(Recording& r) {
    if (r.eos_sent) return;
    const gint64 elapsed = g_get_monotonic_time() - r.start;
    // Frame n is due at n/30 s, and frame 0 is due at once. After 100 ms this is 100000*30/1000000
    // + 1, which is 4 frames (0, 33, 67 and 100 ms).
    guint64 due = static_cast<guint64>(elapsed * kFramesPerSecond / G_USEC_PER_SEC) + 1;
    if (r.seconds) due = std::min(due, total_frames(r));
    // A late tick catches up in a burst of copies of the same newest picture, so timestamps stay
    // contiguous.
    for (; r.pushed < due; ++r.pushed) {
        GstBuffer* frame = gst_buffer_copy(r.latest);  // the pixels are shared
        // The time comes from the frame number alone: frame 45 is at 1.5 s, whatever the wall
        // clock says.
        GST_BUFFER_PTS(frame) = gst_util_uint64_scale(r.pushed, GST_SECOND, kFramesPerSecond);
        GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(frame) = gst_util_uint64_scale(1, GST_SECOND, kFramesPerSecond);
        GstFlowReturn flow;
        g_signal_emit_by_name(r.source, "push-buffer", frame, &flow);
        gst_buffer_unref(frame);
        if (flow != GST_FLOW_OK) {
            r.fail("the recording stopped taking frames");
            return;
        }
    }
    // Without seconds, only a stop request in run() ends the recording.
    if (r.seconds && r.pushed >= total_frames(r)) end_recording(r);
}

gboolean on_tick(gpointer data) {
    push_due(*static_cast<Recording*>(data));
    return G_SOURCE_CONTINUE;
}

// Fires once; if any picture has arrived, it does nothing.
gboolean on_no_frame(gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    if (r.latest == nullptr) r.fail("the compositor gave no picture of the screen");
    return G_SOURCE_REMOVE;
}

gboolean on_bus(GstBus*, GstMessage* message, gpointer data) {
    auto& r = *static_cast<Recording*>(data);
    // EOS on the bus means the sink has written the whole file, and run()'s loop ends on finished.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) r.finished = true;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        r.fail(error->message);
        g_error_free(error);
    }
    return G_SOURCE_CONTINUE;
}

// Once the first picture says the frame size: the pipeline, then the first frame.
bool start_pipeline(Recording& r) {
    const RecordingGeometry& g = *r.geometry;
    // The elements named source and size are looked up below; sink is looked up too, so
    // recording_file_elements must name its sink that way.
    const std::string description = "appsrc name=source format=time block=true ! videoconvert ! videoscale"
                                    " ! capsfilter name=size ! " +
                                    recording_file_elements(r.output);
    GError* error = nullptr;
    r.pipeline = gst_parse_launch(description.c_str(), &error);
    if (r.pipeline == nullptr || error != nullptr) {
        r.fail(std::string("cannot build the recording: ") + (error ? error->message : "unknown"));
        if (error != nullptr) g_error_free(error);
        return false;
    }
    r.source = gst_bin_get_by_name(GST_BIN(r.pipeline), "source");
    GstElement* size = gst_bin_get_by_name(GST_BIN(r.pipeline), "size");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(r.pipeline), "sink");
    // The input caps describe the cropped BGRx frames. The output caps fix the scaled size g.width
    // by g.height in I420, which makes videoscale and videoconvert do the rest.
    GstCaps* in = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                      g.crop.width, "height", G_TYPE_INT, g.crop.height, "framerate",
                                      GST_TYPE_FRACTION, kFramesPerSecond, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION,
                                      1, 1, nullptr);
    GstCaps* out = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, g.width,
                                       "height", G_TYPE_INT, g.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                       "framerate", GST_TYPE_FRACTION, kFramesPerSecond, 1, nullptr);
    const guint64 frame_bytes = guint64(g.crop.width) * guint64(g.crop.height) * 4;
    // With block=true, a push waits once this many bytes are queued. A 1920x1080 crop is 8294400
    // bytes a frame, so at most 248832000 bytes.
    g_object_set(r.source, "caps", in, "max-bytes", frame_bytes * kQueuedFrames, nullptr);
    g_object_set(size, "caps", out, nullptr);
    g_object_set(sink, "location", r.output.c_str(), nullptr);
    gst_caps_unref(in);
    gst_caps_unref(out);
    gst_object_unref(size);
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(r.pipeline);
    gst_bus_add_watch(bus, on_bus, &r);
    gst_object_unref(bus);
    if (gst_element_set_state(r.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        r.fail("the recording did not start");
        return false;
    }
    // The clock starts as the pipeline plays, right before the first push, so frame 0 is due
    // immediately.
    r.start = g_get_monotonic_time();
    // The period is 1000/30/2, which is 16 ms in integer division: about twice a frame, so a due
    // frame waits at most about half a frame.
    r.ticker = g_timeout_add(1000 / kFramesPerSecond / 2, on_tick, &r);
    push_due(r);
    return true;
}

void on_picture(Recording& r, const Image& picture) {
    // Pictures after a failure or after end-of-stream are dropped.
    if (!r.error.empty() || r.eos_sent) return;
    if (!r.geometry) {
        // The geometry comes from the first picture's pixel size and stays fixed. A later picture
        // too small for its crop fails the recording.
        auto g = recording_geometry(r.monitor, picture.width, picture.height, r.area);
        if (!g) return r.fail(g.error());
        r.geometry = *g;
    }
    const PixelRect& crop = r.geometry->crop;
    if (crop.x + crop.width > picture.width || crop.y + crop.height > picture.height)
        return r.fail("the monitor changed its size during the recording");
    GstBuffer* next = area_buffer(picture, crop);
    const bool first = r.latest == nullptr;
    if (r.latest != nullptr) gst_buffer_unref(r.latest);
    r.latest = next;
    // start_pipeline records its own failure through fail(), so its result is not needed here.
    // Later pictures only replace latest, which the ticker repeats.
    if (first) start_pipeline(r);
}

std::string run(Screencopy& copier, std::size_t index, const LogicalRect& area, std::optional<double> seconds,
                const std::string& output) {
    Recording r;
    r.monitor = copier.outputs().at(index).logical;
    r.area = area;
    r.seconds = seconds;
    r.output = output;
    // Armed before following, so it also covers a compositor that never answers.
    g_timeout_add_seconds(kFirstFrameSeconds, on_no_frame, &r);
    copier.follow(
        index, true, [&r](Image picture) { on_picture(r, picture); },
        [&r](const std::string& why) { r.fail(why); });
    // Each iteration blocks in the default context, which also delivers follow()'s calls. A stop
    // before any picture fails, because there is no pipeline to finish.
    while (!r.finished && r.error.empty()) {
        g_main_context_iteration(nullptr, TRUE);
        if (stop_requested() && !r.eos_sent) {
            if (r.latest == nullptr) {
                r.fail("stopped before the first frame");
                break;
            }
            end_recording(r);
        }
    }
    // Unfollowing before r goes out of scope keeps follow()'s callbacks from reaching it after
    // return.
    copier.unfollow();
    return r.error;
}

}  // namespace

ruvo::Status record_screencopy(Screencopy& copier, std::size_t index, const LogicalRect& area,
                               std::optional<double> seconds, const std::string& output) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string text = std::string("cannot start GStreamer: ") + error->message;
        g_error_free(error);
        return ruvo::fail(text);
    }
    // The length is checked only after GStreamer has started.
    if (seconds && *seconds <= 0) return ruvo::fail("a recording needs a length above zero");
    const std::string failure = run(copier, index, area, seconds, output);
    if (!failure.empty()) {
        // The output may be partly written on failure; it is removed so that no file is left.
        std::remove(output.c_str());
        return ruvo::fail(failure);
    }
    return {};
}
