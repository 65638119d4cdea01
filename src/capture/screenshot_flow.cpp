/*
 * Runs the area and whole-screen flows. take_job_screenshot either finishes the tool the job
 * already started or takes a new screenshot. run_screenshot_flow passes a taken picture to
 * share_screenshot, and screenshot_not_taken turns each other outcome into the flow's end.
 */
#include "capture/screenshot_flow.h"

#include "capture/share_screenshot.h"

namespace ruvo {

FlowEnd screenshot_not_taken(const ScreenshotOutcome& outcome) {
    switch (outcome.kind) {
        case ScreenshotOutcome::Kind::Cancelled:
            return FlowEnd::cancelled();
        case ScreenshotOutcome::Kind::NoPermission:
            return FlowEnd::no_permission();
        case ScreenshotOutcome::Kind::Failed:
            return FlowEnd::problem(outcome.text);
        case ScreenshotOutcome::Kind::Taken:
            break;
    }
    return FlowEnd::problem("The screenshot could not be read.");  // not reached: Taken is the caller's
}

ScreenshotOutcome take_job_screenshot(CaptureJob& job, bool whole_screen) {
    if (!job.screenshot) return take_screenshot(job.app, whole_screen);
    // The screenshot is moved out and the slot reset, so run_capture, which abandons any
    // screenshot still left in the job, does not end a tool that was already waited for.
    const ScreenshotStart started = std::move(*job.screenshot);
    job.screenshot.reset();
    return finish_screenshot(started);
}

FlowEnd run_screenshot_flow(CaptureJob& job, bool whole_screen) {
    ScreenshotOutcome outcome = take_job_screenshot(job, whole_screen);
    if (outcome.kind != ScreenshotOutcome::Kind::Taken) return screenshot_not_taken(outcome);
    share_screenshot(job, std::move(outcome.capture));
    return FlowEnd::done();
}

}  // namespace ruvo
