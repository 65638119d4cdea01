#include "account/remove_capture.h"

#include <system_error>
#include <thread>

#include "account/authorized_call.h"
#include "account/session_end.h"
#include "account/session_tokens.h"
#include "cloud/capture_api.h"
#include "state/broadcast.h"
#include "state/history.h"
#include "state/save_problem.h"
#include "state/store_file.h"
#include "support/catch_all.h"

namespace ruvo {

namespace {

enum class Deletion { Deleted, SessionEnded, Unreachable };

// `generation` is set to the session the deletion was made for.
Deletion delete_remote(App& app, const std::string& remote_id, std::uint64_t& generation) {
    generation = session_generation(*app.state);
    auto token = session_token(app);
    if (!token) return token.error().is_rejected() ? Deletion::SessionEnded : Deletion::Unreachable;
    if (!token.value()) return Deletion::SessionEnded;  // signed out
    generation = token.value()->generation;
    auto deleted = authorized_call(app, *token.value(), [&](const std::string& access) {
        return cloud::delete_capture(app.settings.api_base_url, access, remote_id);
    });
    if (deleted) return Deletion::Deleted;
    return deleted.error().is_unauthorized() ? Deletion::SessionEnded : Deletion::Unreachable;
}

}  // namespace

void remove_capture_worker(App& app, std::string remote_id, std::uint64_t id) {
    // A deletion that broke down counts as one that did not get through.
    std::uint64_t generation = 0;
    auto deletion = catch_all([&] { return delete_remote(app, remote_id, generation); });
    switch (deletion ? deletion.value() : Deletion::Unreachable) {
        case Deletion::SessionEnded:
            (void)end_session_of(app, generation);  // not a session that has ended already
            break;
        case Deletion::Unreachable:
            set_notice(app, "problem", std::string(STILL_ONLINE));
            break;
        case Deletion::Deleted: {
            Status saved;
            (void)within_session(*app.state, generation, [&] {
                saved = app.state->store.with([id](Store& store) {
                    std::erase_if(store.history, [id](const Entry& entry) { return entry.id == id; });
                    return save_store(store);  // the file catches up at the next successful save
                });
            });
            if (!saved) set_save_problem(app, CAPTURES_NOT_SAVED, saved.error());
            break;
        }
    }
    emit_state_changed(app);
}

Status remove_capture(App& app, std::uint64_t id) {
    auto entry = find_entry(*app.state, id);
    if (!entry) return {};
    try {
        std::thread([&app, remote_id = std::move(entry->remote_id), id]() mutable {
            remove_capture_worker(app, std::move(remote_id), id);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread nothing was tried: the entry stays, as after a failure.
    }
    return {};
}

}  // namespace ruvo
