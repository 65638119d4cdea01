#include "account/session_end.h"

#include <system_error>
#include <thread>

#include "account/keychain_store.h"
#include "account/session_tokens.h"
#include "state/broadcast.h"
#include "state/store_file.h"
#include "support/catch_all.h"

namespace ruvo {

void set_account_problem(App& app, std::optional<std::string> problem) {
    app.state->account_problem.with([&](std::optional<std::string>& current) { current = std::move(problem); });
}

namespace {

// Ends the current session in memory: a new generation, no session. A
// sign-out by the user also overtakes a running sign-in, and gets the refresh
// token stored for the session, for its revocation.
std::optional<std::string> close_session(App& app, bool by_the_user) {
    std::optional<std::string> stored;
    std::lock_guard lock(app.state->session_line.mutex);
    // Read under the lock: a refresh cannot store a rotated token in between.
    if (by_the_user) {
        stored = load_session(app.platform.keychain);
        ++app.state->session_line.sign_outs;
    }
    ++app.state->session_line.generation;
    app.state->session.with([](std::optional<Session>& session) { session.reset(); });
    return stored;
}

void forget_session(App& app) {
    delete_session(app.platform.keychain);
    app.state->store.with([](Store& store) {
        store.history.clear();
        (void)save_store(store);  // a local sign-out cannot fail as a whole
    });
}

}  // namespace

void sign_out_locally(App& app) {
    (void)close_session(app, false);
    forget_session(app);
}

void end_session(App& app) {
    sign_out_locally(app);
    set_account_problem(app, std::string(SESSION_ENDED));
}

bool end_session_of(App& app, std::uint64_t generation) {
    {
        std::lock_guard lock(app.state->session_line.mutex);
        if (app.state->session_line.generation != generation) return false;
        ++app.state->session_line.generation;
        app.state->session.with([](std::optional<Session>& session) { session.reset(); });
    }
    forget_session(app);
    set_account_problem(app, std::string(SESSION_ENDED));
    return true;
}

void check_session_worker(App& app) {
    // The check has no failure to report: one that broke leaves the session
    // as it is, as an unreachable service does.
    (void)catch_all([&] {
        const std::uint64_t generation = session_generation(*app.state);
        auto token = session_token(app);
        if (!token && token.error().is_rejected()) (void)end_session_of(app, generation);
        emit_state_changed(app);
    });
}

void revoke_in_background(App& app, std::string refresh_token) {
    try {
        std::thread([service = sign_in_service(app.settings), token = std::move(refresh_token)]() mutable {
            (void)catch_all([&] { cloud::revoke_session(service, std::move(token)); });  // nothing is reported
        }).detach();
    } catch (const std::system_error&) {
        // No thread, no revocation: nothing is reported.
    }
}

Status sign_out(App& app) {
    auto refresh_token = close_session(app, true);
    forget_session(app);
    set_account_problem(app, std::nullopt);
    emit_state_changed(app);
    if (refresh_token) revoke_in_background(app, std::move(*refresh_token));
    return {};
}

}  // namespace ruvo
