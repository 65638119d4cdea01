#pragma once
// Recording a PipeWire screen-cast stream with GStreamer into the file the
// converter takes as it is: an MP4 of H.264 (x264, veryfast, yuv420p, nothing
// held back in the encoder) at a steady 30 frames a second, cropped and scaled
// as `geometry` says once the stream's frame size is known.
#include <functional>
#include <optional>
#include <string>

#include "recording_geometry.h"
#include "support/result.h"

// The crop and size for frames of the given size, or why there is none.
using GeometryForFrames = std::function<ruvo::Result<RecordingGeometry>(int frame_width, int frame_height)>;

// Records node `node` of the PipeWire remote `remote` into `output` (MP4, or
// QuickTime when the name ends in .mov): for `seconds` from the first frame,
// or until SIGINT or SIGTERM without them. A stop asked for ends the file
// cleanly. On failure no file is left.
ruvo::Status record_stream(int remote, unsigned node, const GeometryForFrames& geometry, std::optional<double> seconds,
                           const std::string& output);

// The end of every recording's pipeline, in GStreamer's launch syntax: raw
// frames in, H.264 as above into `output`'s container, written by a filesink
// named "sink" whose location is still to be set.
std::string recording_file_elements(const std::string& output);
