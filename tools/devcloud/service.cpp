/*
 * Shared plumbing that devcloud routes answer through: a wrapper that lets test failure rules take
 * over a route, JSON and error responders, bearer-token authorisation and body parsing. Routes
 * call authorised_account and json_body first and return as soon as either gives none, because
 * both have already written the error response. A token is checked in Storage's own table, or at
 * an outside userinfo address over HTTP when Service::userinfo_url is set.
 */
#include "service.h"

namespace devcloud {

httplib::Server::Handler guarded(Service& service, Handler handler) {
    return [&service, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // A matched rule's delay is always slept first. A status of 0 means delay only, and the
        // real handler still runs afterwards; any other status answers with the rule's body and
        // skips the handler.
        if (auto rule = service.failures.take(req.method, req.path)) {
            service.failures.sleep_for(std::chrono::milliseconds(rule->delay_ms));
            if (rule->status != 0) {
                res.status = rule->status;
                res.set_content(rule->body, "application/json");
                return;
            }
        }
        handler(req, res);
    };
}

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& code, const std::string& description) {
    send_json(res, status, {{"error", code}, {"error_description", description}});
}

namespace {

// The e-mail that the userinfo address gives for this bearer header.
std::optional<std::string> account_at_userinfo(const std::string& userinfo_url, const std::string& header) {
    const auto path_start = userinfo_url.find('/', userinfo_url.find("://") + 3);
    if (path_start == std::string::npos) return std::nullopt;
    httplib::Client client(userinfo_url.substr(0, path_start));
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    // The whole Authorization header, 'Bearer ' prefix included, is passed on unchanged.
    auto answer = client.Get(userinfo_url.substr(path_start), httplib::Headers{{"Authorization", header}});
    if (!answer || answer->status != 200) return std::nullopt;
    // Parsing without exceptions gives a discarded value on bad JSON, which fails the is_object
    // check below. So a malformed answer, a non-200 answer or one without a string email all count
    // as no account.
    auto claims = nlohmann::json::parse(answer->body, nullptr, false);
    if (!claims.is_object() || !claims.contains("email") || !claims["email"].is_string()) return std::nullopt;
    return claims["email"].get<std::string>();
}

}  // namespace

std::optional<std::string> authorised_account(Service& service, const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::optional<std::string> account;
    // The prefix match is case-sensitive. A header shorter than the prefix just fails the compare
    // and leaves no account.
    if (header.compare(0, prefix.size(), prefix) == 0) {
        // The local store is given only the token after the prefix, while the userinfo path
        // forwards the full header.
        account = service.userinfo_url.empty() ? service.storage.account_of_access_token(header.substr(prefix.size()))
                                               : account_at_userinfo(service.userinfo_url, header);
    }
    if (!account) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        send_error(res, 401, "invalid_token", "The access token is missing, unknown or expired.");
    }
    return account;
}

// Any JSON value passes here, arrays and scalars included, so callers still check is_object
// themselves.
std::optional<nlohmann::json> json_body(const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        send_error(res, 400, "invalid_request", "The body is not JSON.");
        return std::nullopt;
    }
    return body;
}

}  // namespace devcloud
