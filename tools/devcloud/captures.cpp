// The capture API: create a record, take the upload of its file (and a
// video's poster) at the target handed out, finish it, delete it.
#include <fstream>
#include <regex>

#include "encoding.h"
#include "service.h"

namespace devcloud {

using nlohmann::json;

namespace {

// Returns the member only when it is present and is a JSON unsigned integer. A missing member, a
// negative number, a float or a string all give nullopt, and the caller then answers 400.
std::optional<std::uint64_t> unsigned_member(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// Builds the upload instructions a client gets: the URL that upload() serves,
// /__upload/<id>/<which>, and the form fields the client must post back unchanged.
json target_json(const Service& service, const std::string& id, const char* which, const UploadTarget& target) {
    return {{"url", service.base_url + "/__upload/" + id + "/" + which}, {"fields", target.fields}};
}

// upload() compares exactly these three fields later. Content-Type also fixes the type the file
// part must declare and the type it is later served with. The random policy value makes each
// target's fields differ from those of any other capture.
UploadTarget new_target(const std::string& id, const char* which, const std::string& media_type) {
    UploadTarget t;
    t.fields = {{"Content-Type", media_type},
                {"key", "captures/" + id + "/" + which},
                {"policy", random_id()}};
    return t;
}

// Needs an authorised account and a JSON object with unsigned bytes, width, height and takenAt. A
// video also needs kind "video" and durationMs. Answers 201 with the share URLs and one upload
// target, or two for a video.
void create(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto account = authorised_account(service, req, res);
    if (!account) return;
    auto body = json_body(req, res);
    if (!body) return;
    if (!body->is_object()) return send_error(res, 400, "invalid_request", "The body must be a JSON object.");

    CaptureRecord record;
    record.id = random_id();
    record.owner = *account;
    auto bytes = unsigned_member(*body, "bytes");
    auto width = unsigned_member(*body, "width");
    auto height = unsigned_member(*body, "height");
    auto taken_at = unsigned_member(*body, "takenAt");
    if (!bytes || !width || !height || !taken_at)
        return send_error(res, 400, "invalid_request", "bytes, width, height and takenAt must be unsigned integers.");
    // With the default 200 MB limit, max_file_bytes is 209715200, so 209715201 is refused here
    // just as 0 is. upload() later demands exactly this many bytes in the file part.
    if (*bytes == 0 || *bytes > service.max_file_bytes)
        return send_error(res, 400, "invalid_request", "The file is empty or too large.");
    record.declared_bytes = *bytes;
    record.width = *width;
    record.height = *height;
    record.taken_at = *taken_at;
    // Any kind other than the string "video", including null or a number, is refused. Without kind
    // the capture is a PNG screenshot.
    if (body->contains("kind")) {
        if ((*body)["kind"] != "video") return send_error(res, 400, "invalid_request", "The only kind is \"video\".");
        auto duration = unsigned_member(*body, "durationMs");
        if (!duration) return send_error(res, 400, "invalid_request", "A video needs durationMs.");
        record.video = true;
        record.duration_ms = *duration;
    }
    record.file = new_target(record.id, "file", record.video ? "video/mp4" : "image/png");
    if (record.video) record.poster = new_target(record.id, "poster", "image/png");

    // The answer is built before the record is moved into storage below, because the record's
    // fields cannot be read after the move.
    json answer = {{"id", record.id},
                   {"url", service.base_url + "/c/" + record.id},
                   {"imageUrl", service.base_url + "/c/" + record.id + "/image"},
                   {"upload", target_json(service, record.id, "file", record.file)}};
    if (record.poster) answer["posterUpload"] = target_json(service, record.id, "poster", *record.poster);
    service.storage.add_capture(std::move(record));
    send_json(res, 201, answer);
}

// The upload target: a multipart form that must carry every field handed
// out, unchanged, and the part "file".
void upload(Service& service, const httplib::Request& req, httplib::Response& res) {
    // The route pattern yields the hex id and either "file" or "poster".
    const std::string id = req.matches[1];
    const std::string which = req.matches[2];
    auto record = service.storage.capture(id);
    // A finished capture takes no more uploads. Until then, uploading the same part again
    // overwrites the earlier upload.
    if (!record || record->finished) return send_error(res, 404, "not_found", "No open capture with that id.");
    const UploadTarget* target = which == "file" ? &record->file : record->poster ? &*record->poster : nullptr;
    if (!target) return send_error(res, 404, "not_found", "This capture has no poster.");
    if (!req.is_multipart_form_data()) return send_error(res, 400, "invalid_request", "Expected multipart/form-data.");
    // Each field that create() handed out must come back as a form part with the same content, so
    // a client cannot change the key, the media type or the policy.
    for (const auto& [key, value] : target->fields) {
        if (!req.has_file(key) || req.get_file_value(key).content != value)
            return send_error(res, 403, "policy_mismatch", "The form field " + key + " is missing or was changed.");
    }
    if (!req.has_file("file")) return send_error(res, 400, "invalid_request", "The form has no part named file.");
    const auto file = req.get_file_value("file");
    if (file.content_type != target->fields.at("Content-Type"))
        return send_error(res, 400, "invalid_request", "The file's Content-Type differs from the form field.");
    if (file.content.empty()) return send_error(res, 400, "invalid_request", "The file is empty.");
    // Only the main file is held to the declared size; a poster just has to be non-empty.
    if (which == "file" && file.content.size() != record->declared_bytes)
        return send_error(res, 400, "invalid_request", "The file's length differs from the declared bytes.");

    const auto dir = service.storage.capture_dir(id);
    std::filesystem::create_directories(dir);
    // The file is written under a .tmp name and then renamed, so the served path holds either the
    // earlier upload or the complete new one, never a partly written file.
    const auto temp = dir / (which + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
        if (!out) return send_error(res, 500, "storage_failed", "The file could not be stored.");
    }
    std::filesystem::rename(temp, dir / which);
    const std::uint64_t size = file.content.size();
    // The record is marked uploaded only after the file is on disk, so a reader that sees uploaded
    // = true finds the bytes in place. A false result means the record vanished while the file was
    // being written.
    bool known = service.storage.update_capture(id, [&](CaptureRecord& r) {
        UploadTarget& t = which == "file" ? r.file : *r.poster;
        t.uploaded = true;
        t.size = size;
    });
    if (!known) return send_error(res, 404, "not_found", "The capture was deleted meanwhile.");
    res.status = 204;
}

// The record of an id, when it belongs to the request's account.
std::optional<CaptureRecord> owned_capture(Service& service, const std::string& id, const httplib::Request& req,
                                           httplib::Response& res) {
    // An unknown id and another account's id get the same 404, so the answer does not reveal
    // whether the capture exists.
    auto account = authorised_account(service, req, res);
    if (!account) return std::nullopt;
    auto record = service.storage.capture(id);
    if (!record || record->owner != *account) {
        send_error(res, 404, "not_found", "No capture with that id.");
        return std::nullopt;
    }
    return record;
}

// Reached both from the routed PUT and from the pre-routing handler for a PUT without a body. Both
// pass the id taken from the path.
void finish(Service& service, const std::string& id, const httplib::Request& req, httplib::Response& res) {
    auto record = owned_capture(service, id, req, res);
    if (!record) return;
    // Only the main file must be present, so a video can be finished without its poster. Finishing
    // twice just answers 200 again.
    if (!record->file.uploaded) return send_error(res, 409, "upload_missing", "The file has not been uploaded.");
    service.storage.update_capture(record->id, [](CaptureRecord& r) { r.finished = true; });
    send_json(res, 200, {{"id", record->id}, {"url", service.base_url + "/c/" + record->id}});
}

void remove(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto record = owned_capture(service, req.matches[1], req, res);
    if (!record) return;
    // owned_capture() has already checked ownership, so only the owner's DELETE reaches this and
    // gets 204.
    service.storage.remove_capture(record->id);
    res.status = 204;
}

}  // namespace

void add_capture_routes(httplib::Server& server, Service& service) {
    server.Post("/captures", guarded(service, [&service](auto& req, auto& res) { create(service, req, res); }));
    // The id pattern takes only lower-case hex, which is the form random_id() produces for capture
    // ids.
    server.Post(R"(/__upload/([0-9a-f]+)/(file|poster))",
                guarded(service, [&service](auto& req, auto& res) { upload(service, req, res); }));
    server.Put(R"(/captures/([^/]+))",
               guarded(service, [&service](auto& req, auto& res) { finish(service, req.matches[1], req, res); }));
    // A PUT without Content-Length has no body (the finish request sends
    // none), but the server library would wait for one until its read
    // timeout. Such requests are answered here, before it reads.
    static const std::regex finish_path(R"(/captures/([^/]+))");
    // Takes the id from the path with its own match, where the routed PUT handler uses
    // req.matches.
    auto bodiless_finish = guarded(service, [&service](const httplib::Request& req, httplib::Response& res) {
        std::smatch m;
        std::regex_match(req.path, m, finish_path);
        finish(service, m[1], req, res);
    });
    // Handles only a PUT on /captures/<id> that has neither Content-Length nor Transfer-Encoding.
    // Every other request, including a finish request that does carry a body, is left Unhandled
    // and goes through normal routing.
    server.set_pre_routing_handler([bodiless_finish](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "PUT" || req.has_header("Content-Length") || req.has_header("Transfer-Encoding") ||
            !std::regex_match(req.path, finish_path))
            return httplib::Server::HandlerResponse::Unhandled;
        bodiless_finish(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Delete(R"(/captures/([^/]+))",
                  guarded(service, [&service](auto& req, auto& res) { remove(service, req, res); }));
}

}  // namespace devcloud
