/*
 * Maps HTTP client failures onto the two API outcomes and sends authorised capture-API requests
 * through a fresh agent.
 */
#include "cloud/api_error.h"

namespace ruvo::cloud {

ApiError api_error(HttpError error) {
    // Only an answered 401 or 403 counts; a DNS failure or a 500 becomes Failed with its text.
    if (error.kind == HttpErrorKind::Status && (error.status == 401 || error.status == 403))
        return ApiError::unauthorized();
    return ApiError::failed(error.text());
}

Outcome<HttpResponse, ApiError> api_request(const ApiRequest& request, const Limits& limits) {
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.authorization = "Bearer " + request.access_token;
    if (request.json_body) {
        http.headers.emplace_back("Content-Type", "application/json");
        // The view points into request.json_body, which outlives the blocking send.
        http.body = std::string_view(*request.json_body);
    }
    http.read_body = request.read_body;
    http.max_answer = request.max_answer;
    auto answer = http_agent(limits).send(http);
    if (!answer) return api_error(std::move(answer).error());
    return std::move(answer).value();
}

}  // namespace ruvo::cloud
