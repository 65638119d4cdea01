#include "account/session_tokens.h"

#include "account/keychain_store.h"
#include "support/base64.h"
#include "support/json_reader.h"

namespace ruvo {

using SteadyTime = std::chrono::steady_clock::time_point;

cloud::SignInService sign_in_service(const Settings& settings) {
    return cloud::SignInService{settings.sign_in_base_url, settings.client_id, settings.redirect_uri};
}

std::string email_from_id_token(std::string_view id_token, const std::string& fallback) {
    const auto first_dot = id_token.find('.');
    if (first_dot == std::string_view::npos) return fallback;
    std::string_view payload = id_token.substr(first_dot + 1);
    payload = payload.substr(0, payload.find('.'));
    while (payload.ends_with('=')) payload.remove_suffix(1);

    const auto bytes = base64::decode_unpadded(payload, base64::Alphabet::UrlSafe);
    if (!bytes) return fallback;
    const auto document = parse_json(*bytes);  // one value, only white space after it
    if (!document || document->root().kind() != JsonKind::Object) return fallback;
    const JsonValue* email = document->root().find("email");
    if (!email || email->kind() != JsonKind::String) return fallback;
    return email->as_string();
}

void apply_tokens(AppState& state, const cloud::Tokens& tokens, const std::string& fallback_email, SteadyTime now) {
    Session session;
    session.access_token = tokens.access_token;
    session.email = email_from_id_token(tokens.id_token, fallback_email);
    // A lifetime too long for the clock is taken as "never expires".
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(SteadyTime::max() - now).count();
    session.expires_at = tokens.expires_in >= static_cast<std::uint64_t>(room)
                             ? SteadyTime::max()
                             : now + std::chrono::seconds(static_cast<std::int64_t>(tokens.expires_in));
    state.session.with([&](std::optional<Session>& current) { current = std::move(session); });
}

void apply_tokens(AppState& state, const cloud::Tokens& tokens, const std::string& fallback_email) {
    apply_tokens(state, tokens, fallback_email, std::chrono::steady_clock::now());
}

TokenOutcome valid_token(App& app, SteadyTime now) {
    std::optional<std::string> reusable;
    std::string fallback_email;
    app.state->session.with([&](std::optional<Session>& session) {
        if (!session) return;
        if (session->expires_at > now + TOKEN_MARGIN)
            reusable = session->access_token;
        else
            fallback_email = session->email;  // the expired session stays in memory
    });
    if (reusable) return reusable;

    const auto refresh_token = load_session(app.platform.keychain);
    if (!refresh_token) return std::optional<std::string>();

    auto answer = cloud::refresh_tokens(sign_in_service(app.settings), *refresh_token);
    if (!answer) return std::move(answer.error());
    if (answer->refresh_token) (void)save_session(app.platform.keychain, *answer->refresh_token);
    apply_tokens(*app.state, answer.value(), fallback_email);
    return std::optional<std::string>(std::move(answer->access_token));
}

TokenOutcome valid_token(App& app) { return valid_token(app, std::chrono::steady_clock::now()); }

}  // namespace ruvo
