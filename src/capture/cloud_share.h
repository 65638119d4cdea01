#pragma once
// What sharing a screenshot and sharing a video have in common: the access
// token, the request sequence of the capture API, and the bookkeeping of a
// capture that is online.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "account/session.h"
#include "app/app.h"
#include "cloud/api_error.h"
#include "cloud/outcome.h"
#include "cloud/started.h"

namespace ruvo {

// The capture time: the system clock in whole milliseconds since the Unix
// epoch; 0 for a clock set before it.
std::uint64_t capture_time_ms();

// Why a share goes ahead without an access token.
enum class NoToken {
    SignedOut,     // no session and none stored
    SessionEnded,  // the sign-in service rejected the stored session; it has been ended here
    Unreachable,   // any other failure of the token request
};

// An access token for the capture API, or why there is none.
std::variant<SessionToken, NoToken> share_token(App& app);

// Ends the session of `token` after the capture API refused it for good;
// false when that session had already ended (a sign-out while the request
// ran), which then counts as signed out.
bool end_refused_session(App& app, const SessionToken& token);

// Sets `uploading` and tells the main window, before the first cloud request.
void begin_upload(App& app);

// Creates the capture record, uploads the poster when both a poster and its
// target are there (its failure is ignored), uploads the file and finishes the
// record. A failed file upload deletes the record again. Any failure is the
// failing request's error. A token the API refuses is renewed once.
cloud::Outcome<cloud::Started, cloud::ApiError> upload_capture(App& app, SessionToken& token,
                                                               nlohmann::json body,
                                                               std::span<const std::uint8_t> file,
                                                               std::optional<std::span<const std::uint8_t>> poster);

struct SharedCapture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t taken_at = 0;
    bool video = false;
};

// After a successful upload, in this order: the link to the clipboard, the
// capture at the front of the history and the history saved (unless the
// session of `generation` has ended meanwhile: a signed-out list stays empty), the "info"
// notice (`copied_text` or, when the clipboard refused the link, `online_text`),
// the link opened when the user chose so. The main window is left as it is.
void record_shared_capture(App& app, std::uint64_t generation, const cloud::Started& started,
                           const SharedCapture& capture, std::string_view copied_text, std::string_view online_text);

}  // namespace ruvo
