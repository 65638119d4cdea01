/*
 * Keeps the local watermark files and the account's copy in step. get_watermark and
 * watermark_stamp first run sync_watermark, which fetches the account's copy and then does one of
 * three things: copies it to disk, clears the local files when the account was emptied after an
 * earlier match, or uploads the local watermark when the two have never matched. watermark.matched
 * records that they have agreed once. set_watermark saves locally first, then uploads, and reports
 * an upload failure as a message while the local save stands.
 */
#include "watermark/watermark_commands.h"

#include "account/authorized_call.h"
#include "account/session_tokens.h"
#include "support/utf8_text.h"
#include "support/base64.h"
#include "support/file_read.h"
#include "support/file_write.h"
#include "support/json_reader.h"
#include "support/json_writer.h"

namespace ruvo {

namespace {

void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value) append_json_string(out, *value);
    else out += "null";
}

// Text that is not valid base64 gives none.
std::optional<StampBytes> decode_stamp(const std::string& base64_text) {
    auto bytes = base64::decode_padded(base64_text, base64::Alphabet::Standard);
    if (!bytes) return std::nullopt;
    return StampBytes(bytes->begin(), bytes->end());
}

// White space in Unicode's sense (not only ASCII) goes from both ends.
std::string trim_white_space(std::string_view text) {
    auto starts = utf8::char_starts(text);
    // starts holds one entry more than there are characters, so last starts as the character
    // count. Empty text gives starts {0} and an empty result.
    std::size_t first = 0, last = starts.size() - 1;  // characters [first, last)
    auto space_at = [&](std::size_t i) {
        auto step = utf8::decode_at(text, starts[i]);
        return step.valid && utf8::is_white_space(step.scalar);
    };
    while (first < last && space_at(first)) ++first;
    while (last > first && space_at(last - 1)) --last;
    // For C2 A0 'h' 'i' ' ', starts is {0,2,3,4,5}. first moves to 1 and last to 3, giving bytes
    // 2..4, "hi".
    return std::string(text.substr(starts[first], starts[last] - starts[first]));
}

// Only the file's presence is checked later, so its content is empty and a failed write is
// ignored.
void mark_matched(const std::filesystem::path& data_dir) {
    (void)replace_file(data_dir / WATERMARK_MATCHED, "");
}

// An access token, or none when signed out or the token cannot be had.
std::optional<SessionToken> access_token(App& app) {
    auto token = session_token(app);
    // The outer check catches a failure to get the token; the inner one catches being signed out.
    if (!token || !token.value()) return std::nullopt;
    return *token.value();
}

}  // namespace

std::string watermark_to_json(const Watermark& w) {
    std::string out = "{\"text\":";
    append_json_string(out, w.text);
    out += ",\"logo\":";
    append_optional(out, w.logo);
    out += ",\"stamp\":";
    append_optional(out, w.stamp);
    out += "}";
    return out;
}

std::optional<Watermark> read_watermark(std::string_view body) {
    JsonDocument doc = JsonDocument::read(body);
    static constexpr JsonFieldSpec fields[] = {
        {"text", JsonPresence::Defaulted}, {"logo", JsonPresence::Defaulted}, {"stamp", JsonPresence::Defaulted}};
    Watermark w;
    JsonStatus st = read_json_struct(doc.root(), "Watermark", fields, JsonMode::Text,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         if (field == 0) return assign(w.text, json_string(v));
                                         if (field == 1) return assign(w.logo, json_optional_string(v));
                                         return assign(w.stamp, json_optional_string(v));
                                     });
    if (st) st = doc.finish();
    if (!st) return std::nullopt;
    return w;
}

cloud::Outcome<Watermark, cloud::ApiError> fetch_watermark(const std::string& api_base_url,
                                                           const std::string& access_token) {
    auto answer = cloud::api_request(
        {"GET", api_base_url + "/watermark", access_token, std::nullopt, true, cloud::MAX_WATERMARK_ANSWER_BYTES});
    if (!answer) return std::move(answer).error();
    auto w = read_watermark(answer->body);
    // An unreadable body is an error, not an empty watermark, so the sync stops instead of
    // clearing local files.
    if (!w) return cloud::ApiError::failed("The account's watermark could not be read.");
    return *w;
}

cloud::Outcome<void, cloud::ApiError> upload_watermark(const std::string& api_base_url,
                                                       const std::string& access_token, const Watermark& watermark) {
    auto answer =
        cloud::api_request({"PUT", api_base_url + "/watermark", access_token, watermark_to_json(watermark), false});
    if (!answer) return std::move(answer).error();
    return {};
}

std::string not_synced_message(const cloud::ApiError& error) {
    // An unauthorized answer gets a sign-in prompt instead of the error text.
    if (error.is_unauthorized()) return "Saved on this computer, but not with your account: please sign in again.";
    return "Saved on this computer, but not with your account: " + error.text;
}

void sync_watermark(App& app, const std::filesystem::path& data_dir) {
    auto token = access_token(app);
    if (!token) return;
    auto account = authorized_call(app, *token, [&](const std::string& access) {
        return fetch_watermark(app.settings.api_base_url, access);
    });
    // A failed fetch ends the sync with the files untouched.
    if (!account) return;
    const Watermark& remote = account.value();
    Design local = read_design(data_dir);

    if (!remote.empty()) {
        // The account wins, even when the files already match.
        std::optional<StampBytes> stamp;
        if (remote.stamp) {
            stamp = decode_stamp(*remote.stamp);
            // An undecodable stamp ends the sync, leaving the files as they are.
            if (!stamp) return;
            // A stamp beyond the size this computer keeps is left out, as if
            // the account had none: decoding it would cost a gigabyte at
            // every sync, and it would never be stored anyway.
            if (stamp_too_large(*stamp)) stamp.reset();
        }
        // If the account's design fails a local check, such as text over 80 characters or a logo
        // that is not PNG or JPEG, no marker is written.
        if (!save_watermark(data_dir, Design{remote.text, remote.logo}, stamp)) return;
        mark_matched(data_dir);
        return;
    }

    std::error_code status_error;
    // If the marker's status cannot be read, it counts as absent, and the sync falls through to
    // offering the local watermark.
    if (std::filesystem::exists(data_dir / WATERMARK_MATCHED, status_error) && !status_error) {
        // Cleared elsewhere: clear it here too.
        if (!save_watermark(data_dir, Design{}, std::nullopt)) return;
        mark_matched(data_dir);
        return;
    }

    // The account has never had a watermark: offer it the local one.
    auto local_stamp = read_file_bytes(data_dir / WATERMARK_PNG);
    // With nothing local, the marker is written without any upload.
    if (!local.text.empty() || local.logo || local_stamp) {
        Watermark offered{local.text, local.logo, std::nullopt};
        // The PNG is sent as standard base64, the form Watermark holds.
        if (local_stamp) offered.stamp = base64::encode(*local_stamp, base64::Alphabet::Standard, true);
        auto uploaded = authorized_call(app, *token, [&](const std::string& access) {
            return upload_watermark(app.settings.api_base_url, access, offered);
        });
        // A failed upload leaves no marker, so the next sync offers the local watermark again.
        if (!uploaded) return;
    }
    mark_matched(data_dir);
}

Result<std::string> get_watermark(App& app) {
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    sync_watermark(app, *dir);
    // The answer comes from disk after the sync, whether or not the sync succeeded.
    return design_to_json(read_design(*dir));
}

Status set_watermark(App& app, const std::string& text, const std::optional<std::string>& logo,
                     const std::optional<std::string>& stamp) {
    std::optional<StampBytes> stamp_bytes;
    if (stamp) {
        stamp_bytes = decode_stamp(*stamp);
        // Bad base64 is rejected before anything is written.
        if (!stamp_bytes) return fail("The watermark did not arrive properly.");
    }
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    // The trimmed text is both saved and uploaded, so the 80-character limit applies after
    // trimming.
    std::string trimmed = trim_white_space(text);
    if (auto saved = save_watermark(*dir, Design{trimmed, logo}, stamp_bytes); !saved) return saved;

    auto token = access_token(app);
    // When signed out, the save stays local, the call succeeds and no marker is written.
    if (!token) return {};
    // The stamp goes up as the base64 text the caller sent, not re-encoded from the decoded bytes.
    const Watermark offered{trimmed, logo, stamp};
    auto uploaded = authorized_call(app, *token, [&](const std::string& access) {
        return upload_watermark(app.settings.api_base_url, access, offered);
    });
    if (!uploaded) return fail(not_synced_message(uploaded.error()));
    mark_matched(*dir);
    return {};
}

Result<StampBytes> watermark_stamp(App& app) {
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    sync_watermark(app, *dir);
    auto bytes = read_file_bytes(*dir / WATERMARK_PNG);
    // A missing or unreadable PNG is reported as no watermark set up.
    if (!bytes) return fail("No watermark has been set up yet.");
    return std::move(bytes).value();
}

}  // namespace ruvo
