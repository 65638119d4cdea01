#include "capture/start_capture.h"
#include "fixture.h"

namespace ruvo {

namespace test {
std::vector<std::pair<CaptureMode, CaptureSource>>& started_captures() {
    static std::vector<std::pair<CaptureMode, CaptureSource>> calls;
    return calls;
}
}  // namespace test

// Stands in for the capture thread: the shortcut handler's only way out. Like
// the real one it refuses while the busy flag is up, and leaves it as it is.
Status start_capture(App& app, CaptureMode mode, CaptureSource source) {
    if (app.state->busy.load()) return fail(std::string(CAPTURE_RUNNING));
    test::started_captures().emplace_back(mode, source);
    return {};
}

}  // namespace ruvo
