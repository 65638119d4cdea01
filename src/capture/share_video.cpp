/*
 * Shares a converted recording as a link. share_token must yield a session; the metadata and MP4
 * then go to upload_capture along with the poster PNG, and a started upload is recorded through
 * record_shared_capture as a video. Without a token, or when the upload fails, not_shared sets a
 * notice and shows the main window, and unlike a screenshot nothing goes to the clipboard.
 */
#include "capture/share_video.h"

#include "account/session_end.h"
#include "app/run.h"
#include "capture/cloud_share.h"
#include "state/broadcast.h"

namespace ruvo {

namespace {

constexpr const char* VIDEO_SIGNED_OUT = "Sign in first. Videos are shared with a link, so they need an account.";
constexpr const char* VIDEO_SESSION_ENDED = "Your session ended, so the video was not shared. Sign in and record again.";
constexpr const char* VIDEO_UNREACHABLE = "Could not reach Ruvo, so the video was not shared.";
constexpr const char* VIDEO_UPLOAD_FAILED = "Could not upload the video.";

// Keys in code-point order, the order the JSON object keeps them in.
nlohmann::json video_body(const Recording& recording, std::uint64_t taken_at) {
    // The upload's metadata: durationMs and the picture size come from the MP4's own boxes through
    // Mp4Info, and kind marks the upload as a video.
    return nlohmann::json{{"bytes", recording.mp4.size()},
                          {"durationMs", recording.info.durationMs},
                          {"height", recording.info.height},
                          {"kind", "video"},
                          {"takenAt", taken_at},
                          {"width", recording.info.width}};
}

void not_shared(App& app, const char* kind, const char* text) {
    set_notice(app, kind, text);
    show_main_window(app);
}

}  // namespace

void share_video(CaptureJob& job, const Recording& recording) {
    App& app = job.app;
    const std::uint64_t taken_at = capture_time_ms();

    auto token = share_token(app);
    if (auto* why = std::get_if<NoToken>(&token)) {
        switch (*why) {
            case NoToken::SignedOut:
                return not_shared(app, "info", VIDEO_SIGNED_OUT);
            case NoToken::SessionEnded:
                return not_shared(app, "problem", VIDEO_SESSION_ENDED);
            case NoToken::Unreachable:
                return not_shared(app, "problem", VIDEO_UNREACHABLE);
        }
    }

    begin_upload(app);
    SessionToken& session = std::get<SessionToken>(token);
    // The poster travels as the optional still; a screenshot's upload passes none.
    auto started = upload_capture(app, session, video_body(recording, taken_at), recording.mp4,
                                  std::span<const std::uint8_t>(recording.poster));
    if (!started) {
        if (started.error().is_unauthorized()) {
            // A session that ended while the upload ran (a sign-out) is not ended twice.
            if (!end_refused_session(app, session)) return not_shared(app, "info", VIDEO_SIGNED_OUT);
            return not_shared(app, "problem", VIDEO_SESSION_ENDED);
        }
        return not_shared(app, "problem", VIDEO_UPLOAD_FAILED);
    }
    record_shared_capture(app, session.generation, started.value(),
                          SharedCapture{recording.info.width, recording.info.height, taken_at, true},
                          "Link copied. Paste it anywhere to share the video.",
                          "The video is online. Copy its link from the list below.");
}

}  // namespace ruvo
