// What the share links show: a page per finished capture, its picture (a
// video's poster) and its file; and a plain index of the captures.
#include <fstream>
#include <sstream>

#include "encoding.h"
#include "service.h"

namespace devcloud {

namespace {

// Reads the whole file in binary; it returns false only when the file cannot be opened.
bool read_file(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A capture becomes public only once it is finished. Unknown and unfinished ids both get a plain
// 404, so half-uploaded captures stay hidden.
std::optional<CaptureRecord> finished_capture(Service& service, const std::string& id, httplib::Response& res) {
    auto record = service.storage.capture(id);
    if (!record || !record->finished) {
        res.status = 404;
        res.set_content("No such capture.\n", "text/plain; charset=utf-8");
        return std::nullopt;
    }
    return record;
}

// Serves the stored part with the Content-Type from its upload target, the same type upload()
// required of the file part. A video file therefore goes out as video/mp4 and pictures as
// image/png. A missing target, a part never uploaded or an unreadable file all answer 404.
void serve(Service& service, const CaptureRecord& record, const char* which, const UploadTarget* target,
           httplib::Response& res) {
    std::string bytes;
    if (!target || !target->uploaded || !read_file(service.storage.capture_dir(record.id) / which, bytes)) {
        res.status = 404;
        res.set_content("No such file.\n", "text/plain; charset=utf-8");
        return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(bytes, target->fields.at("Content-Type").c_str());
}

// The page embeds the capture's own /image and /file URLs. A video plays muted and autoplaying
// with its poster as the still image; a screenshot shows as one image.
void share_page(Service& service, const httplib::Request& req, httplib::Response& res) {
    auto record = finished_capture(service, req.matches[1], res);
    if (!record) return;
    const std::string base = "/c/" + record->id;
    std::string media = record->video
                            ? "<video src=\"" + base + "/file\" poster=\"" + base + "/image\" controls autoplay muted></video>"
                            : "<img src=\"" + base + "/image\" alt=\"Screenshot\">";
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Davodo Ruvo capture</title>"
                    "<style>body{margin:0;background:#111;display:grid;place-items:center;min-height:100vh}"
                    "img,video{max-width:100vw;max-height:100vh}</style></head><body>" +
                        media + "</body></html>",
                    "text/html; charset=utf-8");
}

// Lists finished captures only, with each owner HTML-escaped.
void index_page(Service& service, const httplib::Request&, httplib::Response& res) {
    std::string rows;
    for (const auto& c : service.storage.captures()) {
        if (!c.finished) continue;
        rows += "<li><a href=\"/c/" + c.id + "\">" + c.id + "</a> " + (c.video ? "video" : "screenshot") + " " +
                std::to_string(c.width) + "×" + std::to_string(c.height) + " · " + html_escape(c.owner) + "</li>";
    }
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Davodo Ruvo development cloud</title>"
                    "</head><body><h1>Davodo Ruvo development cloud</h1><ul>" +
                        rows + "</ul></body></html>",
                    "text/html; charset=utf-8");
}

}  // namespace

void add_file_routes(httplib::Server& server, Service& service) {
    server.Get("/", guarded(service, [&service](auto& req, auto& res) { index_page(service, req, res); }));
    // The hex-only pattern matches the ids random_id() produces; paths with any other id do not
    // reach these handlers.
    server.Get(R"(/c/([0-9a-f]+))", guarded(service, [&service](auto& req, auto& res) { share_page(service, req, res); }));
    server.Get(R"(/c/([0-9a-f]+)/image)", guarded(service, [&service](const httplib::Request& req, auto& res) {
                   auto record = finished_capture(service, req.matches[1], res);
                   if (!record) return;
                   // A video's picture is its poster and a screenshot's picture is its main file.
                   // A video without a poster target answers 404 for its image.
                   if (record->video) serve(service, *record, "poster", record->poster ? &*record->poster : nullptr, res);
                   else serve(service, *record, "file", &record->file, res);
               }));
    server.Get(R"(/c/([0-9a-f]+)/file)", guarded(service, [&service](const httplib::Request& req, auto& res) {
                   auto record = finished_capture(service, req.matches[1], res);
                   if (record) serve(service, *record, "file", &record->file, res);
               }));
}

}  // namespace devcloud
