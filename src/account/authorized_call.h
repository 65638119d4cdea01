#pragma once
// A capture-API request made with the session's access token. An access
// token can stop working before its time (revoked, or cut short by the
// service): when the API answers Unauthorized, the token is renewed once
// through the shared refresh and the request is made once more. The answer
// is Unauthorized only when that refresh was rejected, no session is left to
// refresh, or the repeated request was refused too.
#include <string>
#include <utility>

#include "account/session_tokens.h"
#include "app/app.h"
#include "cloud/api_error.h"
#include "cloud/outcome.h"

namespace ruvo {

// `request(token)` makes the request with that access token. `token` is
// updated to the renewed one, for the requests that follow.
template <class Request>
auto authorized_call(App& app, SessionToken& token, Request&& request) -> decltype(request(std::string())) {
    auto answer = request(token.token);
    if (answer || !answer.error().is_unauthorized()) return answer;
    // The session ended while the request ran: its answer changes nothing.
    if (session_generation(*app.state) != token.generation) return answer;

    auto renewed = renewed_token(app, token);
    if (!renewed) {
        if (renewed.error().is_rejected()) return cloud::ApiError::unauthorized();
        return cloud::ApiError::failed(renewed.error().text);
    }
    if (!renewed.value()) return cloud::ApiError::unauthorized();  // nothing left to refresh with
    // Another account's token never repeats this account's request.
    if (renewed.value()->generation != token.generation) return cloud::ApiError::unauthorized();
    token = std::move(*renewed.value());
    return request(token.token);
}

}  // namespace ruvo
