/*
 * Answers each request for the page scheme inside WebKitGTK. serve() first checks the address is
 * the program's own, sends paths under the invoke prefix to invoke(), and serves other paths from
 * the test pages or else from the carried compressed files. invoke() checks method, window and
 * body, builds a Call and hands it to the command handler; a PendingCall shared by every copy of
 * the responder finishes the request once, on the main thread, through the MainQueue. Responses
 * with a body go through finish_with, which sets status, content type and no-store caching.
 */
#include "platform/gtk/page_server.h"

#include <atomic>
#include <memory>

#include "platform/gtk/bridge_script.h"
#include "platform/gtk/embedded_file.h"
#include "platform/gtk/gerror_text.h"
#include "platform/gtk/page_table.h"

namespace ruvo::platform::gtk {

namespace {

void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, const char* content_type, int status,
                 const char* reason) {
    // The stream takes its own reference to the bytes, which is why they can be released at the
    // end.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    // Without headers of its own the page's fetch sees no Content-Type, and the
    // bridge tells the kinds of answer apart by it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Hands a byte vector to GLib without copying it.
GBytes* bytes_of(Bytes data) {
    // Moved to the heap so the vector outlives this call; GLib deletes it through the free
    // function once the last reference to the GBytes is gone.
    auto* owned = new Bytes(std::move(data));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
}

// g_bytes_new copies, so the string may go away after this returns.
GBytes* bytes_of(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

void finish_answer(WebKitURISchemeRequest* request, Answer answer) {
    switch (answer.kind) {
    case Answer::Kind::Json:
        finish_with(request, bytes_of(answer.text), answer_json_type, 200, "OK");
        break;
    case Answer::Kind::Bytes:
        finish_with(request, bytes_of(std::move(answer.bytes)), answer_bytes_type, 200, "OK");
        break;
    // The reason is encoded as a JSON string; only the content type and status mark the body as a
    // refusal.
    case Answer::Kind::Reject:
        finish_with(request, bytes_of(json_string(answer.text)), answer_reject_type, answer_reject_status,
                    "Rejected");
        break;
    }
}

void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
    // A load error rather than an HTTP response: the page sees the request fail, not a 404 body.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// One command call waiting for its answer. The answer may come from any thread;
// the request is finished on the main thread, once. When every copy of the
// responder is gone without an answer, the call is rejected rather than left
// hanging.
class PendingCall {
public:
    PendingCall(MainQueue& queue, WebKitURISchemeRequest* request, std::string command)
        : queue_(queue), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), command_(std::move(command)) {}
    ~PendingCall() {
        // The last owner went away without answering, as when a handler drops the Call: the page
        // gets a refusal instead of a fetch that never ends.
        if (request_.load() != nullptr) answer(Answer::reject("the command " + command_ + " ended without an answer"));
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void answer(Answer answer) {
        // The exchange lets exactly one answer win when several threads answer at once; later ones
        // find null and return.
        WebKitURISchemeRequest* request = request_.exchange(nullptr);
        if (request == nullptr) return;  // answered before
        if (queue_.on_main_thread()) {
            finish_answer(request, std::move(answer));
            g_object_unref(request);
            return;
        }
        // The posted lambda carries the answer through a shared pointer and the request by the
        // reference the constructor took, released after finishing.
        auto shared = std::make_shared<Answer>(std::move(answer));
        queue_.post([request, shared] {
            finish_answer(request, std::move(*shared));
            g_object_unref(request);
        });
    }

private:
    MainQueue& queue_;
    std::atomic<WebKitURISchemeRequest*> request_;
    std::string command_;
};

// The request body, read into memory; an empty body when there is none.
Result<Bytes> read_body(WebKitURISchemeRequest* request) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    // No body at all counts as empty; invoke later turns that into {}.
    if (body == nullptr) return Bytes{};
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    GError* error = nullptr;
    // Splice reads the whole body into a growing memory stream and closes both ends.
    const gssize read = g_output_stream_splice(
        memory, body,
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                              G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        nullptr, &error);
    g_object_unref(body);
    if (read < 0) {
        g_object_unref(memory);
        return fail("could not read the command's arguments: " + take_message(error));
    }
    auto* data = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(memory)));
    const gsize size = g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(memory));
    Bytes bytes(data, data + size);
    g_object_unref(memory);
    return bytes;
}

bool is_raw_body(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) return false;
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    return type != nullptr && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
}

}  // namespace

PageServer::PageServer(MainQueue& queue, std::map<std::string, std::string> extra_pages)
    : queue_(queue), extra_pages_(std::move(extra_pages)) {}

void PageServer::attach(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, page_scheme, &PageServer::on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

void PageServer::on_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<PageServer*>(self)->serve(request);
}

void PageServer::serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Refuses other hosts, ports or user info on the same scheme before any path is looked at.
    if (!is_own_page(uri)) {
        finish_not_found(request, std::string("not one of the program's pages: ") + uri);
        return;
    }
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with(invoke_prefix)) {
        // The command name is percent-decoded, so /__invoke/save%20file gives save file; malformed
        // escapes give null.
        char* command = g_uri_unescape_string(path.c_str() + invoke_prefix.size(), nullptr);
        if (command == nullptr) {
            finish_not_found(request, "unreadable command name in " + path);
            return;
        }
        invoke(request, command);
        g_free(command);
        return;
    }
    const std::string table_name = table_path(path);
    // Test pages are looked up first, so one can shadow a carried file of the same path.
    if (auto extra = extra_pages_.find(table_name); extra != extra_pages_.end()) {
        finish_with(request, bytes_of(extra->second), content_type_for(table_name).c_str(), 200, "OK");
        return;
    }
    auto file = serve_file(embedded_pages(), path);
    if (!file) {
        finish_not_found(request, file.error());
        return;
    }
    finish_with(request, bytes_of(std::move(file->bytes)), file->content_type.c_str(), 200, "OK");
}

void PageServer::invoke(WebKitURISchemeRequest* request, const std::string& command) {
    // Made before any check so every early refusal also goes through the single-answer path.
    auto pending = std::make_shared<PendingCall>(queue_, request, command);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || g_strcmp0(method, "POST") != 0) {
        pending->answer(Answer::reject("commands are called with POST"));
        return;
    }
    std::optional<std::string> window;
    // Without a lookup set, no view has a label and every command is refused.
    if (label_of_) window = label_of_(webkit_uri_scheme_request_get_web_view(request));
    if (!window) {
        pending->answer(Answer::reject("the command " + command + " did not come from one of the program's windows"));
        return;
    }
    auto body = read_body(request);
    if (!body) {
        pending->answer(Answer::reject(body.error()));
        return;
    }
    Call call;
    call.command = command;
    call.window = *window;
    // Only an exact application/octet-stream type, in any case, marks raw bytes; any other type,
    // or none, is read as JSON.
    if (is_raw_body(request)) {
        call.body = Body::from_bytes(std::move(*body));
    } else {
        call.body = Body::from_json(body->empty() ? std::string("{}") : std::string(body->begin(), body->end()));
    }
    call.respond = [pending](Answer answer) { pending->answer(std::move(answer)); };
    // With no handler set, or a handler that returns false, the command counts as unknown; on true
    // the handler keeps the responder and may answer later from any thread.
    const bool known = on_command_ && on_command_(std::move(call));
    if (!known) pending->answer(Answer::reject("Command " + command + " not found"));
}

bool is_own_page(const char* uri) {
    if (uri == nullptr) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    const bool own = g_strcmp0(g_uri_get_scheme(parsed), page_scheme) == 0 &&
                     g_strcmp0(g_uri_get_host(parsed), "localhost") == 0 && g_uri_get_port(parsed) == -1 &&
                     g_uri_get_userinfo(parsed) == nullptr;
    g_uri_unref(parsed);
    return own;
}

}  // namespace ruvo::platform::gtk
