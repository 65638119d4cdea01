#pragma once
// The outcome of a failed capture-API request, and the request routine that
// the capture and watermark requests share.
#include <optional>
#include <string>

#include "cloud/http_agent.h"
#include "cloud/limits.h"
#include "cloud/outcome.h"

namespace ruvo::cloud {

struct ApiError {
    enum class Kind { Unauthorized, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // Failed only

    static ApiError unauthorized() { return {Kind::Unauthorized, {}}; }
    static ApiError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
    bool is_unauthorized() const { return kind == Kind::Unauthorized; }
};

// 401 and 403 mean the access token is no longer accepted; everything else
// is a failure with the HTTP client's text.
ApiError api_error(HttpError error);

// One authorised request to the capture API: a new agent with
// limits.request, Authorization "Bearer {access_token}", and, when
// json_body is given, Content-Type "application/json" with that body.
// Failures are mapped by api_error. With read_body false the answer's body
// is not read.
struct ApiRequest {
    std::string method;
    std::string url;
    std::string access_token;
    std::optional<std::string> json_body;
    bool read_body = true;
    std::size_t max_answer = MAX_ANSWER_BYTES;
};
Outcome<HttpResponse, ApiError> api_request(const ApiRequest& request, const Limits& limits = {});

}  // namespace ruvo::cloud
