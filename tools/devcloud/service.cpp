#include "service.h"

namespace devcloud {

httplib::Server::Handler guarded(Service& service, Handler handler) {
    return [&service, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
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

std::optional<std::string> authorised_account(Service& service, const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::optional<std::string> account;
    if (header.compare(0, prefix.size(), prefix) == 0)
        account = service.storage.account_of_access_token(header.substr(prefix.size()));
    if (!account) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        send_error(res, 401, "invalid_token", "The access token is missing, unknown or expired.");
    }
    return account;
}

std::optional<nlohmann::json> json_body(const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        send_error(res, 400, "invalid_request", "The body is not JSON.");
        return std::nullopt;
    }
    return body;
}

}  // namespace devcloud
