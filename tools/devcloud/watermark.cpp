// The account's watermark: GET answers it, PUT replaces it.
#include "service.h"

namespace devcloud {

using nlohmann::json;

namespace {

json optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// Answers the caller's watermark. An account that never set one gets empty text and nulls.
void get(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto account = authorised_account(service, req, res);
    if (!account) return;
    Watermark w = service.storage.watermark(*account);
    send_json(res, 200, {{"text", w.text}, {"logo", optional_text(w.logo)}, {"stamp", optional_text(w.stamp)}});
}

// The token is checked before the body is parsed, so a bad token gets 401 even when the body is
// not JSON.
void put(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto account = authorised_account(service, req, res);
    if (!account) return;
    auto body = json_body(req, res);
    if (!body) return;
    // A field passes when it is absent, null or a string.
    auto text_or_null = [&](const char* name) { return !body->contains(name) || (*body)[name].is_null() || (*body)[name].is_string(); };
    if (!body->is_object() || !body->contains("text") || !(*body)["text"].is_string() || !text_or_null("logo") ||
        !text_or_null("stamp"))
        return send_error(res, 400, "invalid_request", "Expected {text: string, logo: string|null, stamp: string|null}.");
    // An absent or null logo or stamp becomes none. Because PUT replaces the whole watermark,
    // leaving a field out clears it.
    auto optional = [&](const char* name) -> std::optional<std::string> {
        if (!body->contains(name) || (*body)[name].is_null()) return std::nullopt;
        return (*body)[name].get<std::string>();
    };
    service.storage.set_watermark(*account, Watermark{(*body)["text"].get<std::string>(), optional("logo"), optional("stamp")});
    // Success answers 204 with no body.
    res.status = 204;
}

}  // namespace

// Both routes go through guarded, so a failure rule can pre-empt them before the token is even
// checked.
void add_watermark_routes(httplib::Server& server, Service& service) {
    server.Get("/watermark", guarded(service, [&service](auto& req, auto& res) { get(service, req, res); }));
    server.Put("/watermark", guarded(service, [&service](auto& req, auto& res) { put(service, req, res); }));
}

}  // namespace devcloud
