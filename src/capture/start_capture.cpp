#include "capture/start_capture.h"

namespace ruvo {

void start_capture(App&, CaptureMode, CaptureSource) {}

}  // namespace ruvo
