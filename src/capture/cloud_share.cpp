/*
 * Shared steps of a screenshot or video share. share_token picks an access token or the reason for
 * none. begin_upload flags the upload. upload_capture sends create, poster, file and finish
 * requests to the capture API through authorized_call. record_shared_capture puts the link on the
 * clipboard, in the saved history and in a notice. Session generations tie each step to the
 * session that began it, so a sign-out during a share ends no newer session and adds nothing to
 * its list.
 */
#include "capture/cloud_share.h"

#include <chrono>
#include <cstdio>

#include "account/authorized_call.h"
#include "account/session_end.h"
#include "account/session_tokens.h"
#include "cloud/capture_api.h"
#include "state/broadcast.h"
#include "state/history.h"
#include "state/save_problem.h"
#include "state/store_file.h"
#include "support/web_link.h"

namespace ruvo {

namespace {

// Views the bytes as text without copying; the span's bytes must outlive the view.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::uint64_t capture_time_ms() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    // A clock before the epoch gives a negative count, which the unsigned cast would turn into a
    // huge value.
    if (since_epoch.count() < 0) return 0;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(since_epoch).count());
}

std::variant<SessionToken, NoToken> share_token(App& app) {
    // The generation is read before the request, so a rejection ends only the session current at
    // that point; end_session_of returns false when it has already ended, which is reported as
    // SignedOut.
    const std::uint64_t generation = session_generation(*app.state);
    auto token = session_token(app);
    if (!token) {
        if (token.error().is_rejected())
            return end_session_of(app, generation) ? NoToken::SessionEnded : NoToken::SignedOut;
        return NoToken::Unreachable;  // the failure's own text is not shown
    }
    // A successful request with no value means there is no session.
    if (!token.value()) return NoToken::SignedOut;
    return std::move(*token.value());
}

bool end_refused_session(App& app, const SessionToken& token) { return end_session_of(app, token.generation); }

void begin_upload(App& app) {
    app.state->uploading.store(true);
    emit_state_changed(app);
}

cloud::Outcome<cloud::Started, cloud::ApiError> upload_capture(App& app, SessionToken& token,
                                                               nlohmann::json body,
                                                               std::span<const std::uint8_t> file,
                                                               std::optional<std::span<const std::uint8_t>> poster) {
    const std::string& api = app.settings.api_base_url;
    auto started = authorized_call(app, token, [&](const std::string& access) {
        return cloud::create_capture(api, access, body);  // kept for a second try
    });
    if (!started) return std::move(started).error();

    if (poster && started->poster_upload) (void)cloud::upload_file(*started->poster_upload, as_text(*poster));

    if (auto uploaded = cloud::upload_file(started->upload, as_text(file)); !uploaded) {
        // A record without its file is of no use to anybody.
        (void)authorized_call(app, token, [&](const std::string& access) {
            return cloud::delete_capture(api, access, started->id);
        });
        return std::move(uploaded).error();
    }
    auto finished = authorized_call(app, token, [&](const std::string& access) {
        return cloud::finish_capture(api, access, started->id);
    });
    if (!finished) return std::move(finished).error();
    // Returns the create request's Started, whose id and url record_shared_capture uses.
    return started;
}

void record_shared_capture(App& app, std::uint64_t generation, const cloud::Started& started,
                           const SharedCapture& capture, std::string_view copied_text, std::string_view online_text) {
    // A clipboard failure stops nothing; it only switches the notice to online_text.
    const Status copied = platform::call_for_status(app.shell, [&] { return app.shell.set_clipboard_text(started.url); });

    // `saved` stays a success when the insert is skipped, so a share that ends after a sign-out
    // still gets the info notice.
    Status saved;
    bool open_after = false;
    const auto insert = [&] {
        // The insert, the save and the read of open_after happen in one store.with call; a failed
        // save is logged and kept in `saved` for the notice.
        open_after = app.state->store.with([&](Store& store) {
            insert_history_entry(store, started.id, started.url, started.image_url, capture.width, capture.height,
                                 capture.taken_at, capture.video);
            saved = save_store(store);
            if (!saved) {
                std::fprintf(stderr, "could not save the list of captures: %s\n", saved.error().c_str());
                std::fflush(stderr);
            }
            return store.open_after;
        });
    };
    // A share that ends after a sign-out keeps its link but joins no list.
    if (!within_session(*app.state, generation, insert))
        open_after = app.state->store.with([](Store& store) { return store.open_after; });

    // The capture stays in the list in memory, but quitting now would lose it:
    // that matters more than where the link is, which stays on the clipboard.
    if (saved)
        set_notice(app, "info", std::string(copied ? copied_text : online_text));
    else
        set_save_problem(app, CAPTURES_NOT_SAVED, saved.error());

    // Only web links are opened; open_after is read from the store even when the session ended and
    // nothing was inserted.
    if (open_after && is_web_link(started.url)) app.shell.call([&] { (void)app.shell.open_url(started.url); });
}

}  // namespace ruvo
