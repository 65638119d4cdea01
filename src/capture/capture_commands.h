#pragma once
// The main window's four capture buttons. Each starts a capture (unless one is
// running already) and returns at once, before the capture has run.
#include "app/app.h"

namespace ruvo {

void capture_area(App& app);
void capture_full(App& app);
void capture_and_annotate(App& app);
void record_video(App& app);

}  // namespace ruvo
