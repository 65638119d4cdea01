#pragma once
// The selection overlay's answer to a waiting video capture.
#include <optional>

#include "app/app.h"
#include "capture/pending.h"
#include "support/json_reader.h"

namespace ruvo {

// Reads the argument `area` of selection_finished: null or missing (a null
// pointer) is none; otherwise a record "struct Area" of the numbers x, y,
// width, height, as an object or as an array of the four in that order.
// The error is the JSON reader's text, without a position.
JsonResult<std::optional<Area>> read_area_arg(const JsonValue* area);

// Command selection_finished: hands the chosen area (none: nothing chosen) to
// the capture thread that waits for it. A second answer, or one with no capture
// waiting, finds the slot empty and changes nothing.
void selection_finished(App& app, std::optional<Area> area);

}  // namespace ruvo
