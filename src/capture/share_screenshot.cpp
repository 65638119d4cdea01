/*
 * Shares a taken screenshot. share_token decides whether there is a usable session. Without one,
 * or when the upload fails, copy_capture_to_clipboard puts the decoded picture on the clipboard,
 * sets an info or problem notice and shows the main window. A started upload goes to
 * record_shared_capture together with the two link texts.
 */
#include "capture/share_screenshot.h"

#include "account/session_end.h"
#include "app/run.h"
#include "capture/cloud_share.h"
#include "state/broadcast.h"
#include "support/png.h"

namespace ruvo {

namespace {

// Notice texts for each way a screenshot ends up without a link; ON_CLIPBOARD_TEXT is appended
// when the picture reached the clipboard.
constexpr const char* SHOT_SIGNED_OUT = "Sign in to get a link you can share.";
constexpr const char* SHOT_SESSION_ENDED = "Your session ended, so there is no link.";
constexpr const char* SHOT_UNREACHABLE = "Could not reach Ruvo, so there is no link.";
constexpr const char* SHOT_UPLOAD_FAILED = "Could not upload the screenshot.";

// Keys in code-point order, the order the JSON object keeps them in.
nlohmann::json screenshot_body(const Capture& capture, std::uint64_t taken_at) {
    // The upload's metadata: the PNG's byte count, its size and the capture time in milliseconds.
    // The PNG itself is passed to upload_capture separately.
    return nlohmann::json{{"bytes", capture.png.size()},
                          {"height", capture.height},
                          {"takenAt", taken_at},
                          {"width", capture.width}};
}

}  // namespace

void copy_capture_to_clipboard(App& app, const Png& png, const std::string& kind, const std::string& message) {
    bool on_clipboard = false;
    // A PNG that cannot be decoded never reaches the clipboard, and the notice then carries the
    // message alone.
    if (auto picture = decode_png_rgba(png)) {
        on_clipboard = platform::call_for_status(app.shell, [&] {
                           return app.shell.set_clipboard_image(picture->width, picture->height, picture->rgba);
                       }).ok();
    }
    set_notice(app, kind, on_clipboard ? message + " " + ON_CLIPBOARD_TEXT : message);
    show_main_window(app);
}

void share_screenshot(CaptureJob& job, Capture capture) {
    App& app = job.app;
    const std::uint64_t taken_at = capture_time_ms();

    auto token = share_token(app);
    // Each reason for having no token ends the flow with the picture on the clipboard. A
    // signed-out user gets an info notice; the other two reasons get a problem notice.
    if (auto* why = std::get_if<NoToken>(&token)) {
        switch (*why) {
            case NoToken::SignedOut:
                return copy_capture_to_clipboard(app, capture.png, "info", SHOT_SIGNED_OUT);
            case NoToken::SessionEnded:
                return copy_capture_to_clipboard(app, capture.png, "problem", SHOT_SESSION_ENDED);
            case NoToken::Unreachable:
                return copy_capture_to_clipboard(app, capture.png, "problem", SHOT_UNREACHABLE);
        }
    }

    begin_upload(app);
    SessionToken& session = std::get<SessionToken>(token);
    auto started = upload_capture(app, session, screenshot_body(capture, taken_at), capture.png,
                                  std::nullopt);
    if (!started) {
        // end_refused_session returning false means the session had already ended, so the notice
        // reports the user as signed out rather than as having an ended session.
        if (started.error().is_unauthorized()) {
            // A session that ended while the upload ran (a sign-out) is not ended twice.
            if (!end_refused_session(app, session)) return copy_capture_to_clipboard(app, capture.png, "info", SHOT_SIGNED_OUT);
            return copy_capture_to_clipboard(app, capture.png, "problem", SHOT_SESSION_ENDED);
        }
        return copy_capture_to_clipboard(app, capture.png, "problem", SHOT_UPLOAD_FAILED);
    }
    record_shared_capture(app, session.generation, started.value(), SharedCapture{capture.width, capture.height, taken_at, false},
                          "Link copied. Paste it anywhere to share the screenshot.",
                          "The screenshot is online. Copy its link from the list below.");
}

}  // namespace ruvo
