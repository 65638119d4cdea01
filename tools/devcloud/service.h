#pragma once
// What every route of devcloud shares, and the helpers they answer with.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "failures.h"
#include "storage.h"

namespace devcloud {

struct Service {
    Storage& storage;
    Failures& failures;
    std::string base_url;  // "http://127.0.0.1:{port}"
    std::string default_client_id;
    std::uint64_t max_file_bytes;
    // When set, access tokens are another sign-in service's: each one is
    // checked at that service's OpenID Connect userinfo address, whose
    // "email" names the account. Empty: devcloud's own tokens.
    std::string userinfo_url;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Wraps a route of the service so that the failure rules apply to it.
httplib::Server::Handler guarded(Service& service, Handler handler);

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
// {"error": code, "error_description": description}
void send_error(httplib::Response& res, int status, const std::string& code, const std::string& description);

// The account of the request's bearer token; answers 401 and gives none
// when the token is missing, unknown or expired (or, with a userinfo address,
// when that service does not answer it with an e-mail).
std::optional<std::string> authorised_account(Service& service, const httplib::Request& req, httplib::Response& res);

// The body as a JSON value; answers 400 and gives none when it is not JSON.
std::optional<nlohmann::json> json_body(const httplib::Request& req, httplib::Response& res);

// Also installs the server's pre-routing handler (for bodiless PUTs).
void add_capture_routes(httplib::Server& server, Service& service);
void add_file_routes(httplib::Server& server, Service& service);
void add_watermark_routes(httplib::Server& server, Service& service);
void add_oauth_routes(httplib::Server& server, Service& service);
void add_test_routes(httplib::Server& server, Service& service);

}  // namespace devcloud
