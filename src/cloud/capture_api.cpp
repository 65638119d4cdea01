/*
 * Builds the capture API's addresses and multipart upload bodies and sends its four calls.
 * create_capture posts compact JSON and reads the answer as Started, whose Upload then drives
 * upload_file. finish_capture and delete_capture share capture_request. All authorised calls go
 * through api_request, while the upload uses its own agent under limits.upload and carries no
 * Authorization header.
 */
#include "cloud/capture_api.h"

#include <algorithm>

#include "support/uuid.h"

namespace ruvo::cloud {

// An id "a#b" gives ".../captures/a%23b"; a raw "#" would start a URL fragment and cut the id
// short.
std::string capture_url(std::string_view api_base_url, std::string_view id) {
    std::string out(api_base_url);
    out += "/captures/";
    for (char c : id) {
        if (c == '#') out += "%23";
        else out += c;
    }
    return out;
}

std::string upload_boundary() {
    // A UUID's 36 characters lose their 4 hyphens, leaving 32 hex digits after the prefix.
    std::string uuid = uuid_v4();  // from the system's entropy source
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    return "ruvo-" + uuid;
}

// Every field, including "Content-Type" itself, is sent as a form part; that field's value is also
// reused as the file part's media type.
std::string multipart_head(const Upload& upload, std::string_view boundary) {
    std::string head;
    // Room for the usual fields without regrowing; the file's bytes are never appended here.
    head.reserve(2048);
    auto media = upload.fields.find("Content-Type");
    std::string_view media_type = media != upload.fields.end() ? std::string_view(media->second) : "image/png";
    for (const auto& [key, value] : upload.fields) {  // std::map: ascending byte order
        head += "--";
        head += boundary;
        head += "\r\nContent-Disposition: form-data; name=\"";
        head += key;
        head += "\"\r\n\r\n";
        head += value;
        head += "\r\n";
    }
    head += "--";
    head += boundary;
    head += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"capture\"\r\nContent-Type: ";
    head += media_type;
    head += "\r\n\r\n";
    return head;
}

std::string multipart_tail(std::string_view boundary) {
    // The leading CRLF ends the file part; the trailing "--" closes the whole form.
    return "\r\n--" + std::string(boundary) + "--\r\n";
}

std::string multipart_body(const Upload& upload, std::string_view boundary, std::string_view bytes) {
    std::string body = multipart_head(upload, boundary);
    body += bytes;
    body += multipart_tail(boundary);
    return body;
}

Outcome<Started, ApiError> create_capture(std::string_view api_base_url, std::string_view access_token,
                                          nlohmann::json body, const Limits& limits) {
    ApiRequest request;
    request.method = "POST";
    request.url = std::string(api_base_url) + "/captures";
    request.access_token = std::string(access_token);
    // The string is built in place so the JSON text can be appended directly.
    request.json_body.emplace();
    request.json_body->reserve(128);
    // Compact, members in byte order (how nlohmann::json keeps an object).
    request.json_body->append(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The parameter is owned here, so its memory is freed before the blocking request starts.
    body = nullptr;                           // dropped once written
    auto answer = api_request(request, limits);
    if (!answer) return std::move(answer).error();
    auto started = read_started(answer->body);
    // A body that is not a valid Started is reported as Failed, and the parser's text is kept.
    if (!started) return ApiError::failed("Failed to read JSON: " + started.error());
    return std::move(started).value();
}

Outcome<void, ApiError> upload_file(const Upload& upload, std::string_view bytes, const Limits& limits) {
    const std::string boundary = upload_boundary();
    // The file's bytes are sent from where they lie, between the form's head
    // and tail: no copy of a capture of many megabytes.
    const std::string head = multipart_head(upload, boundary);
    const std::string tail = multipart_tail(boundary);
    HttpRequest request;
    request.method = "POST";
    request.url = upload.url;
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Three pieces sent in order; the agent streams them rather than joining them.
    request.body = RequestBody(head, bytes, tail);
    request.read_body = false;
    // Not api_request: the upload target gets no bearer token and uses the upload limit for the
    // whole transfer.
    auto answer = HttpAgent(limits.upload, limits.connect).send(request);
    if (!answer) return ApiError::failed(answer.error().text());  // never Unauthorized
    return {};
}

namespace {

// The shared body of finish_capture and delete_capture: an authorised request with no body whose
// answer body is never read.
Outcome<void, ApiError> capture_request(const char* method, std::string_view api_base_url,
                                        std::string_view access_token, std::string_view id, const Limits& limits) {
    ApiRequest request;
    request.method = method;
    request.url = capture_url(api_base_url, id);
    request.access_token = std::string(access_token);
    request.read_body = false;
    auto answer = api_request(request, limits);
    if (!answer) return std::move(answer).error();
    return {};
}

}  // namespace

Outcome<void, ApiError> finish_capture(std::string_view api_base_url, std::string_view access_token,
                                       std::string_view id, const Limits& limits) {
    return capture_request("PUT", api_base_url, access_token, id, limits);
}

Outcome<void, ApiError> delete_capture(std::string_view api_base_url, std::string_view access_token,
                                       std::string_view id, const Limits& limits) {
    return capture_request("DELETE", api_base_url, access_token, id, limits);
}

}  // namespace ruvo::cloud
