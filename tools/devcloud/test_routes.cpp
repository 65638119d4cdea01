// Endpoints for tests, under /__devcloud/: failures on demand, sessions
// without the browser, and a look at what the service holds and received.
#include "service.h"

namespace devcloud {

using nlohmann::json;

namespace {

// Adds a failure rule from the JSON body. Defaults: any method (empty), path prefix /, status 500,
// no delay, one use.
void fail(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    FailureRule rule;
    try {
        // value() throws on a non-object body or a mistyped field. Both are caught below and
        // answered with 400 and the library's message.
        rule.method = body->value("method", std::string());
        rule.path_prefix = body->value("path", std::string("/"));
        rule.status = body->value("status", 500);
        rule.delay_ms = body->value("delay_ms", std::int64_t{0});
        rule.times = body->value("times", std::int64_t{1});
        if (body->contains("body")) rule.body = (*body)["body"].get<std::string>();
    } catch (const json::exception& e) {
        return send_error(res, 400, "invalid_request", e.what());
    }
    // Status 0 is accepted, and guarded treats it as a delay that still reaches the real handler.
    // times must be positive or exactly -1, and the path must start with /.
    if (rule.times == 0 || rule.times < -1 || rule.delay_ms < 0 || rule.status < 0 || rule.status > 999 ||
        rule.path_prefix.empty() || rule.path_prefix[0] != '/')
        return send_error(res, 400, "invalid_request", "Expected {method, path: \"/...\", status, delay_ms >= 0, times >= 1 or -1}.");
    service.failures.add(std::move(rule));
    send_json(res, 200, json::object());
}

// Issues a token pair for any e-mail without the browser sign-in. The client is the service's
// default unless client_id is given.
void session(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    if (!body->is_object() || !body->contains("email") || !(*body)["email"].is_string())
        return send_error(res, 400, "invalid_request", "Expected {email, client_id?}.");
    std::string client_id = body->value("client_id", service.default_client_id);
    IssuedTokens t = service.storage.issue_tokens((*body)["email"].get<std::string>(), client_id);
    send_json(res, 200, {{"refresh_token", t.refresh_token}, {"access_token", t.access_token}, {"expires_in", t.expires_in}});
}

// Ends all access tokens of the account while leaving its refresh tokens, so a client's next call
// gets 401 and must refresh.
void expire(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    if (!body->is_object() || !body->contains("email") || !(*body)["email"].is_string())
        return send_error(res, 400, "invalid_request", "Expected {email}.");
    service.storage.expire_access_tokens((*body)["email"].get<std::string>());
    send_json(res, 200, json::object());
}

json target_json(const UploadTarget& t) { return {{"fields", t.fields}, {"uploaded", t.uploaded}, {"size", t.size}}; }

// Field names differ from state.json here: bytes is declared_bytes, and takenAt and durationMs are
// camelCase.
void captures(Service& service, httplib::Response& res) {
    json out = json::array();
    for (const auto& c : service.storage.captures()) {
        out.push_back({{"id", c.id},
                       {"owner", c.owner},
                       {"video", c.video},
                       {"bytes", c.declared_bytes},
                       {"width", c.width},
                       {"height", c.height},
                       {"takenAt", c.taken_at},
                       {"durationMs", c.duration_ms},
                       {"file", target_json(c.file)},
                       {"poster", c.poster ? target_json(*c.poster) : json(nullptr)},
                       {"finished", c.finished}});
    }
    send_json(res, 200, out);
}

void requests(Service& service, httplib::Response& res) {
    json out = json::array();
    for (const auto& r : service.failures.logged()) {
        out.push_back({{"method", r.method},
                       {"path", r.path},
                       {"authorization", r.authorization},
                       {"contentType", r.content_type},
                       {"bodyBytes", r.body_bytes},
                       {"status", r.status}});
    }
    send_json(res, 200, out);
}

}  // namespace

// None of these routes are wrapped in guarded or check a token, so failure rules never affect the
// test endpoints.
void add_test_routes(httplib::Server& server, Service& service) {
    server.Post("/__devcloud/fail", [&service](auto& req, auto& res) { fail(service, req, res); });
    server.Post("/__devcloud/reset", [&service](const httplib::Request&, httplib::Response& res) {
        service.failures.reset();
        send_json(res, 200, json::object());
    });
    server.Post("/__devcloud/session", [&service](auto& req, auto& res) { session(service, req, res); });
    server.Post("/__devcloud/expire", [&service](auto& req, auto& res) { expire(service, req, res); });
    server.Get("/__devcloud/captures", [&service](const httplib::Request&, httplib::Response& res) { captures(service, res); });
    server.Get("/__devcloud/requests", [&service](const httplib::Request&, httplib::Response& res) { requests(service, res); });
}

}  // namespace devcloud
