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

std::uint64_t session_generation(AppState& state) {
    std::lock_guard lock(state.session_line.mutex);
    return state.session_line.generation;
}

namespace {

// One refresh with the stored refresh token, for the session of `generation`.
// None when that session ended while the request ran: then nothing is stored.
std::optional<SessionTokenOutcome> refresh_session(App& app, std::uint64_t generation,
                                                   const std::string& fallback_email) {
    SessionLine& line = app.state->session_line;
    const auto refresh_token = load_session(app.platform.keychain);
    if (!refresh_token) {
        std::lock_guard lock(line.mutex);
        if (line.generation != generation) return std::nullopt;
        return SessionTokenOutcome(std::optional<SessionToken>());
    }

    auto answer = cloud::refresh_tokens(sign_in_service(app.settings), *refresh_token);

    // Stored under the line's lock, so that a sign-out either comes first
    // (and this answer is dropped) or deletes what was stored here.
    std::lock_guard lock(line.mutex);
    if (line.generation != generation) return std::nullopt;
    if (!answer) {
        // The service has retired the old refresh token even when the rest
        // of its answer could not be read: the new one is all that is left.
        if (auto& rotated = answer.error().refresh_token) (void)save_session(app.platform.keychain, *rotated);
        return SessionTokenOutcome(std::move(answer.error()));
    }
    if (answer->refresh_token) (void)save_session(app.platform.keychain, *answer->refresh_token);
    apply_tokens(*app.state, answer.value(), fallback_email);
    return SessionTokenOutcome(std::optional<SessionToken>(SessionToken{answer->access_token, generation}));
}

// Marks the refresh as finished and hands its outcome to the callers that
// waited for it, also when the refresh ended by an exception. Made with the
// line's lock held; finishes by taking it again.
class RefreshTurn {
public:
    RefreshTurn(SessionLine& line, std::uint64_t generation) : line_(line), generation_(generation) {
        line_.refreshing = true;
    }
    ~RefreshTurn() {
        std::lock_guard lock(line_.mutex);
        line_.refreshing = false;
        ++line_.refreshes_done;
        line_.last_generation = generation_;
        line_.last_outcome = outcome_ ? *outcome_ : SessionTokenOutcome(cloud::TokenError::failed("The refresh broke off."));
        line_.refreshed.notify_all();
    }
    RefreshTurn(const RefreshTurn&) = delete;
    RefreshTurn& operator=(const RefreshTurn&) = delete;
    void finish(const std::optional<SessionTokenOutcome>& outcome) { outcome_ = outcome; }

private:
    SessionLine& line_;
    std::uint64_t generation_;
    std::optional<SessionTokenOutcome> outcome_;
};

SessionTokenOutcome token_for(App& app, SteadyTime now, const std::string* rejected) {
    SessionLine& line = app.state->session_line;
    std::unique_lock lock(line.mutex);
    for (;;) {
        std::optional<std::string> reusable;
        std::string fallback_email;
        app.state->session.with([&](std::optional<Session>& session) {
            if (!session) return;
            const bool refused = rejected != nullptr && session->access_token == *rejected;
            if (!refused && session->expires_at > now + TOKEN_MARGIN)
                reusable = session->access_token;
            else
                fallback_email = session->email;  // the expired session stays in memory
        });
        if (reusable) return std::optional<SessionToken>(SessionToken{std::move(*reusable), line.generation});

        const std::uint64_t generation = line.generation;
        if (line.refreshing) {
            // Somebody else's refresh is under way: its outcome is ours too.
            const std::uint64_t done = line.refreshes_done;
            line.refreshed.wait(lock, [&] { return line.refreshes_done != done; });
            if (line.generation == generation && line.last_generation == generation) return line.last_outcome;
            continue;  // the session changed meanwhile: look again
        }

        std::optional<SessionTokenOutcome> outcome;
        {
            RefreshTurn turn(line, generation);
            lock.unlock();
            // Neither the keychain nor the request waits under the lock.
            outcome = refresh_session(app, generation, fallback_email);
            turn.finish(outcome);
        }
        if (outcome) return std::move(*outcome);
        // The session ended while the refresh ran: look at the current one.
        lock.lock();
    }
}

}  // namespace

SessionTokenOutcome session_token(App& app, SteadyTime now) { return token_for(app, now, nullptr); }

SessionTokenOutcome session_token(App& app) { return session_token(app, std::chrono::steady_clock::now()); }

SessionTokenOutcome renewed_token(App& app, const SessionToken& rejected) {
    return token_for(app, std::chrono::steady_clock::now(), &rejected.token);
}

TokenOutcome valid_token(App& app, SteadyTime now) {
    auto token = session_token(app, now);
    if (!token) return std::move(token.error());
    if (!token.value()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(token.value()->token));
}

TokenOutcome valid_token(App& app) { return valid_token(app, std::chrono::steady_clock::now()); }

}  // namespace ruvo
