#pragma once
// Which pixels of a screen cast's frames a recording keeps, and the size it
// is written at: the requested area of the monitor, with even sides (yuv420p
// needs them; the last odd row or column is dropped), scaled down to fit
// 1920 x 1080 (the converter's size, so that it can copy the recording) with
// its aspect kept.
#include "image.h"
#include "options.h"
#include "support/result.h"

struct RecordingGeometry {
    PixelRect crop;  // in the frame
    int width = 0, height = 0;  // of the recording
};

// `monitor`: where the cast monitor lies on the desktop (logical points);
// frames of `frame_width` x `frame_height` pixels show it whole; `wanted`:
// the area to record, in the desktop's logical points.
ruvo::Result<RecordingGeometry> recording_geometry(const LogicalRect& monitor, int frame_width, int frame_height,
                                                   const LogicalRect& wanted);
