/*
 * Each handler passes CaptureSource::Window and discards start_capture's status, so a start
 * refused because another capture runs is reported to no caller here.
 */
#include "capture/capture_commands.h"

#include "capture/start_capture.h"

namespace ruvo {

void capture_area(App& app) { (void)start_capture(app, CaptureMode::Area, CaptureSource::Window); }
void capture_full(App& app) { (void)start_capture(app, CaptureMode::Full, CaptureSource::Window); }
void capture_and_annotate(App& app) { (void)start_capture(app, CaptureMode::Annotate, CaptureSource::Window); }
void record_video(App& app) { (void)start_capture(app, CaptureMode::Video, CaptureSource::Window); }

}  // namespace ruvo
