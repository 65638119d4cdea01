#pragma once
// Sharing a converted recording. A video is shared only with a link: without
// a usable session it is dropped and the notice says why.
#include <cstdint>
#include <vector>

#include "capture/capture_job.h"
#include "capture/mp4_reader.h"
#include "capture/pending.h"

namespace ruvo {

struct Recording {
    std::vector<std::uint8_t> mp4;  // the converted file's bytes
    Png poster;                     // a PNG still of the recorded area
    Mp4Info info;
};

void share_video(CaptureJob& job, const Recording& recording);

}  // namespace ruvo
