#include "account/sign_in.h"

#include <system_error>
#include <thread>

#include "account/keychain_store.h"
#include "account/pkce.h"
#include "account/session_end.h"
#include "account/session_tokens.h"
#include "cloud/token_requests.h"
#include "state/broadcast.h"
#include "support/catch_all.h"

namespace ruvo {

namespace {

// How the code exchange ended: success (nothing), a failure text, or
// superseded when the user signed out while it ran (nothing to report then).
struct Finished {
    std::optional<std::string> failure;
    bool superseded = false;
};

std::uint64_t sign_outs(AppState& state) {
    std::lock_guard lock(state.session_line.mutex);
    return state.session_line.sign_outs;
}

// The code exchange and storing the session, unless the user has signed out
// since the sign-in began (`sign_outs_before`). A refresh token that the
// exchange returned but that does not become the session is revoked, as at
// sign-out: nobody else would ever end it.
Finished finish_sign_in(App& app, const std::string& code, const std::string& verifier,
                        std::uint64_t sign_outs_before) {
    auto tokens = cloud::exchange_code(sign_in_service(app.settings), code, verifier);
    if (!tokens) {
        if (sign_outs(*app.state) != sign_outs_before) return {std::nullopt, true};
        return {std::string(tokens.error().is_rejected() ? SIGN_IN_NOT_ACCEPTED : SIGN_IN_UNREACHABLE)};
    }
    if (!tokens->refresh_token) return {std::string(NO_SESSION_RETURNED)};

    Finished finished;
    bool kept = false;
    {
        SessionLine& line = app.state->session_line;
        std::lock_guard lock(line.mutex);
        if (line.sign_outs != sign_outs_before) {
            finished.superseded = true;
        } else if (Status saved = save_session(app.platform.keychain, *tokens->refresh_token); !saved) {
            finished.failure = session_save_error(saved.error());
        } else {
            // A new session: answers for the one before it are dropped from now on.
            ++line.generation;
            apply_tokens(*app.state, tokens.value(), std::string());
            kept = true;
        }
    }
    if (!kept) revoke_in_background(app, std::move(*tokens->refresh_token));
    return finished;
}

}  // namespace

std::string session_save_error(std::string_view) {
    return "Could not save the session in your system's password store.";
}

Status sign_in(App& app) {
    const bool signed_in = app.state->session.with([](std::optional<Session>& s) { return s.has_value(); });
    if (signed_in) return {};
    if (app.state->signing_in.exchange(true)) return {};
    app.state->sign_in_cancelled.store(false);
    set_account_problem(app, std::nullopt);
    emit_state_changed(app);
    try {
        std::thread([&app] { sign_in_worker(app); }).detach();
    } catch (const std::system_error&) {
        // No thread, no sign-in: back to where the user was.
        app.state->signing_in.store(false);
        emit_state_changed(app);
    }
    return {};
}

Status cancel_sign_in(App& app) {
    app.state->sign_in_cancelled.store(true);
    return {};
}

void sign_in_worker(App& app) { run_sign_in(app, app.settings.callback_port, CallbackTimes{}); }

void run_sign_in(App& app, std::uint16_t port, const CallbackTimes& times) {
    std::optional<std::string> failure;
    bool cancelled = false;
    bool superseded = false;
    const std::uint64_t sign_outs_before = sign_outs(*app.state);
    auto ran = catch_all([&] {
        std::string verifier = random_sign_in_value();
        std::string state = random_sign_in_value();
        const auto open_browser = [&]() -> Status {
            const std::string url = authorize_url({app.settings.sign_in_base_url, app.settings.client_id,
                                                   app.settings.redirect_uri, state, code_challenge(verifier)});
            return app.shell.open_url(url);
        };
        CallbackOutcome outcome = wait_for_callback(port, state, open_browser, app.state->sign_in_cancelled, times);
        switch (outcome.kind) {
            case CallbackOutcome::Kind::Cancelled:
                cancelled = true;
                break;
            case CallbackOutcome::Kind::Failure:
                failure = std::move(outcome.text);
                break;
            case CallbackOutcome::Kind::Code: {
                Finished finished = finish_sign_in(app, outcome.text, verifier, sign_outs_before);
                failure = std::move(finished.failure);
                superseded = finished.superseded;
                break;
            }
        }
    });  // the verifier, the state and the code go here
    if (!ran) failure = "Sign-in failed: " + ran.error();

    app.state->signing_in.store(false);
    // Signed out while the exchange ran: the sign-out has settled the problem.
    if (!superseded) {
        if (cancelled || (failure && app.state->sign_in_cancelled.load()))
            set_account_problem(app, std::nullopt);
        else if (failure)
            set_account_problem(app, std::move(failure));
    }
    emit_state_changed(app);
}

}  // namespace ruvo
