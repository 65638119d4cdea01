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

void sign_out_locally(App& app) {
    app.state->session.with([](std::optional<Session>& session) { session.reset(); });
    delete_session(app.platform.keychain);
    app.state->store.with([](Store& store) {
        store.history.clear();
        (void)save_store(store);  // a local sign-out cannot fail as a whole
    });
}

void end_session(App& app) {
    sign_out_locally(app);
    set_account_problem(app, std::string(SESSION_ENDED));
}

void check_session_worker(App& app) {
    // The check has no failure to report: one that broke leaves the session
    // as it is, as an unreachable service does.
    (void)catch_all([&] {
        auto token = valid_token(app);
        if (!token && token.error().is_rejected()) end_session(app);
        emit_state_changed(app);
    });
}

Status sign_out(App& app) {
    auto refresh_token = load_session(app.platform.keychain);
    sign_out_locally(app);
    set_account_problem(app, std::nullopt);
    emit_state_changed(app);
    if (refresh_token) {
        try {
            std::thread([service = sign_in_service(app.settings), token = std::move(*refresh_token)]() mutable {
                (void)catch_all([&] { cloud::revoke_session(service, std::move(token)); });  // nothing is reported
            }).detach();
        } catch (const std::system_error&) {
            // No thread, no revocation: the local sign-out is done and nothing is reported.
        }
    }
    return {};
}

}  // namespace ruvo
