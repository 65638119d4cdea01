#pragma once
// A screen recording written while it is made: frames of 32-bit pixels
// (B, G, R, 0 in memory) in, H.264 (x264, yuv420p, at most 1920 x 1080) in an
// MP4 or QuickTime file out, encoded on threads of its own.
//
// The grabber asks `ready()` before it grabs: while the encoder still works on
// earlier frames the grab is skipped, so a busy machine costs frames (the file
// shows the last one a little longer), never the recording's length.
#include <cstdint>
#include <memory>
#include <string>

#include "support/result.h"

struct VideoSize {
    int width = 0;
    int height = 0;
};

// The picture the file holds for a grabbed area: even sides (4:2:0 needs them,
// the last odd row or column is dropped), scaled down with its aspect kept to
// fit 1920 x 1080, never up.
VideoSize encoded_size(int width, int height);

// What x264 is told, from the CPUs the recorder may use: a thread per CPU,
// each on a frame of its own, how many frames it looks ahead and may hold as
// B-frames (every frame held is encoded after the last grab), and the
// quality it keeps (x264's CRF: higher is smaller and loses more).
struct EncoderTuning {
    int threads = 1;
    int lookahead = 10;
    int bframes = 3;
    int crf = 23;
};
EncoderTuning tuning_for(int cpus);
std::string x264_params(const EncoderTuning& tuning);

class VideoEncoder {
public:
    // Creates `path` (replacing a file there) as an MP4, whatever its name,
    // for frames of `width` x `height`
    // pixels, and starts the encoder on `cpus` CPUs.
    static ruvo::Result<std::unique_ptr<VideoEncoder>> start(const std::string& path, int width, int height,
                                                             int cpus);
    ~VideoEncoder();  // without finish(): stops, and removes the unfinished file

    // Whether a frame pushed now is taken at once.
    bool ready() const;

    // Converts the frame (rows `stride` pixels apart) and hands it to the
    // encoder, waiting for it to be free; `ms` is its time from the start.
    // Times must grow.
    ruvo::Status push(const std::uint32_t* pixels, std::size_t stride, std::int64_t ms);

    // Encodes what is left, ends the file at `end_ms` and closes it. A failure
    // removes the file.
    ruvo::Status finish(std::int64_t end_ms);

    struct State;

private:
    explicit VideoEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
