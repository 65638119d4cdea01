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

// The code exchange and storing the session; the failure text, or none on success.
std::optional<std::string> finish_sign_in(App& app, const std::string& code, const std::string& verifier) {
    auto tokens = cloud::exchange_code(sign_in_service(app.settings), code, verifier);
    if (!tokens)
        return std::string(tokens.error().is_rejected() ? SIGN_IN_NOT_ACCEPTED : SIGN_IN_UNREACHABLE);
    if (!tokens->refresh_token) return std::string(NO_SESSION_RETURNED);
    if (Status saved = save_session(app.platform.keychain, *tokens->refresh_token); !saved)
        return session_save_error(saved.error());
    apply_tokens(*app.state, tokens.value(), std::string());
    return std::nullopt;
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
            case CallbackOutcome::Kind::Code:
                failure = finish_sign_in(app, outcome.text, verifier);
                break;
        }
    });  // the verifier, the state and the code go here
    if (!ran) failure = "Sign-in failed: " + ran.error();

    app.state->signing_in.store(false);
    if (cancelled || (failure && app.state->sign_in_cancelled.load()))
        set_account_problem(app, std::nullopt);
    else if (failure)
        set_account_problem(app, std::move(failure));
    emit_state_changed(app);
}

}  // namespace ruvo
