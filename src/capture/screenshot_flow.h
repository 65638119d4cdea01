#pragma once
// The area and whole-screen captures: take the picture, then share it.
#include "capture/capture_job.h"
#include "capture/screenshot.h"

namespace ruvo {

FlowEnd run_screenshot_flow(CaptureJob& job, bool whole_screen);

// The job's screenshot: the one whose tool was started with the job, or else
// a new one.
ScreenshotOutcome take_job_screenshot(CaptureJob& job, bool whole_screen);

// How a screenshot that was not taken ends the flow (cancelled, no permission,
// problem with its text). Not for Taken.
FlowEnd screenshot_not_taken(const ScreenshotOutcome& outcome);

}  // namespace ruvo
