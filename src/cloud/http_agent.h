#pragma once
// The HTTP agent every request is made with: libcurl under fixed settings
// (HTTP/1.1, no proxy, TCP no-delay, the built-in web roots, an overall and a
// connect time limit, the program's User-Agent) and at most MAX_REDIRECTS
// redirects, followed by the agent itself the way browsers follow them:
// Authorization stays while the redirects stay within the request's origin
// and is dropped for good once one leaves it; 301/302 turn a POST into a
// GET without its body, 303 anything but GET and HEAD; 307/308 repeat the
// request with its body, to another origin too unless the request forbids it.
//
// An agent is made for one request and dropped after it: no connection is
// ever reused. send() blocks the calling thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/http_error.h"
#include "cloud/limits.h"
#include "cloud/outcome.h"

namespace ruvo::cloud {

// A request body: one or more pieces sent one after another without being
// joined in memory, so a large file goes out from where it already lies.
// Borrowed for the duration of send().
struct RequestBody {
    RequestBody(std::string_view whole) : pieces{whole}, count(1) {}
    RequestBody(std::string_view head, std::string_view middle, std::string_view tail)
        : pieces{head, middle, tail}, count(3) {}
    std::size_t size() const {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) total += pieces[i].size();
        return total;
    }
    std::array<std::string_view, 3> pieces;
    std::size_t count;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", "PUT", "DELETE" ...
    std::string url;
    // Sent with the first request and with redirected ones while every hop
    // stays within the first request's origin (scheme, host and port).
    std::optional<std::string> authorization;
    // Further headers, e.g. Content-Type; sent on every hop that keeps the body.
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent with its length.
    std::optional<RequestBody> body;
    // True for a body with secrets in it (a refresh token): a 307/308 to
    // another origin fails instead of sending it there.
    bool body_stays_in_origin = false;
    // False: the answer's body is not read (the transfer ends after the headers).
    bool read_body = true;
    // An answer body longer than this ends the request with a failure.
    std::size_t max_answer = MAX_ANSWER_BYTES;
};

struct HttpResponse {
    int status = 0;
    std::string url;                   // address of the final answer
    std::vector<std::string> history;  // addresses that redirected, in order
    std::string body;                  // empty when not read
};

using HttpOutcome = Outcome<HttpResponse, HttpError>;

class HttpAgent {
public:
    explicit HttpAgent(Millis overall_timeout = REQUEST_TIMEOUT, Millis connect_timeout = CONNECT_TIMEOUT);

    // Statuses of 400 and above come back as HttpError{Status}; every other
    // final answer is a success, whatever its status.
    HttpOutcome send(const HttpRequest& request) const;

    Millis overall_timeout() const { return overall_timeout_; }

    // For fuzzing the handling of answers: every connection of the returned
    // agent goes to the local socket at `path`, whatever host and port an
    // address names, so no name is looked up and nothing leaves the machine.
    HttpAgent through_local_socket(std::string path) const;

private:
    Millis overall_timeout_;
    Millis connect_timeout_;
    std::string local_socket_;  // empty: connect to the address's host
};

// A new agent with the overall limit of a capture-API request (limits.request).
HttpAgent http_agent(const Limits& limits = {});

// "Davodo-Ruvo/{version} (Linux)": the User-Agent of every request.
std::string_view user_agent();

// True when both addresses parse and have the same scheme, host and port
// (a missing port counts as the scheme's own).
bool same_origin(const std::string& a, const std::string& b);

}  // namespace ruvo::cloud
