#include "capture/start_capture.h"
#include "fixture.h"

namespace ruvo {

namespace test {
std::vector<std::pair<CaptureMode, CaptureSource>>& started_captures() {
    static std::vector<std::pair<CaptureMode, CaptureSource>> calls;
    return calls;
}
}  // namespace test

// Stands in for the capture thread: the shortcut handler's only way out.
void start_capture(App&, CaptureMode mode, CaptureSource source) {
    test::started_captures().emplace_back(mode, source);
}

}  // namespace ruvo
