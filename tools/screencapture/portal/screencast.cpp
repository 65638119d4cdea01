/*
 * Opens a portal screen cast of one monitor through the ScreenCast steps CreateSession,
 * SelectSources, Start and then OpenPipeWireRemote. Each of the first three steps uses its own
 * PortalRequest and waits for its Response. The returned ScreenCast holds the session handle from
 * the first step and the stream's node, monitor area and PipeWire descriptor from the later ones.
 * Its destructor closes the descriptor and the session, so a failure after the session exists
 * closes the session on return. A restore token kept in a file is offered on later runs where the
 * portal's version allows it.
 */
#include "screencast.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string_view>

#include "portal_request.h"
#include "support/file_read.h"
#include "support/file_write.h"

namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr guint32 kMonitor = 1;
constexpr guint32 kCursorEmbedded = 2;
constexpr guint32 kPersistUntilRevoked = 2;

// The builder is heap-allocated; callers unref it after g_variant_new has used it.
GVariantBuilder* options_with_token(const PortalRequest& request) {
    GVariantBuilder* options = g_variant_builder_new(G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(request.token().c_str()));
    return options;
}

// A request's answer as a status: the user's cancel and the desktop's
// refusal each in their own words.
ruvo::Result<VariantPtr> answered(ruvo::Result<PortalAnswer> answer, const char* step) {
    if (!answer) return ruvo::fail(answer.error());
    switch (answer->kind) {
        case PortalAnswer::Kind::Done: return std::move(answer->results);
        case PortalAnswer::Kind::Cancelled: return ruvo::fail("the screen recording was cancelled");
        case PortalAnswer::Kind::Refused: break;
    }
    return ruvo::fail(std::string("the desktop refused the screen recording (") + step + ")");
}

// Opening the session asks nobody; choosing and starting the cast may show
// the user the desktop's picker.
ruvo::Result<VariantPtr> ask(const char* method, GVariant* parameters, PortalRequest& request) {
    // CreateSession shows no dialog, so it gets the desktop wait; SelectSources and Start may show
    // the picker and get a person's.
    const AnswerWait wait = std::string_view(method) == "CreateSession" ? AnswerWait::Desktop : AnswerWait::Person;
    return answered(request.call(kScreenCast, method, parameters, wait), method);
}

guint32 property_u32(GDBusConnection* bus, const char* name, guint32 otherwise) {
    VariantPtr value = portal_property(bus, kScreenCast, name);
    // A property that is missing, unanswered or not a uint32 gives `otherwise`.
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value.get())
                                                                            : otherwise;
}

std::string read_token(const std::filesystem::path& file) {
    auto text = ruvo::read_file_text(file);
    // An unreadable or missing file gives an empty token, and then no restore_token is sent.
    if (!text) return {};
    std::string token = *text;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

// A failure to keep the token costs only a question next time: it is said,
// not fatal.
void keep_token(const std::filesystem::path& file, const char* token) {
    ruvo::Status kept = ruvo::create_dir_all(file.parent_path());
    // The file is written only when its folder could be made.
    if (kept) kept = ruvo::replace_file(file, std::string(token) + "\n");
    if (!kept) g_printerr("screencapture: cannot keep the screen cast's restore token in %s: %s\n", file.c_str(),
                          kept.error().c_str());
}

}  // namespace

ScreenCast::~ScreenCast() {
    // remote is -1 until OpenPipeWireRemote succeeds.
    if (remote >= 0) close(remote);
    if (!session_.empty()) {
        // The 2 s time-out bounds how long destruction can block, and the reply is ignored.
        g_dbus_connection_call_sync(bus_, kPortalName, session_.c_str(), "org.freedesktop.portal.Session", "Close",
                                    nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    }
}

ScreenCast::ScreenCast(ScreenCast&& other) noexcept
    : remote(other.remote), node(other.node), area(other.area), bus_(other.bus_), session_(std::move(other.session_)) {
    other.remote = -1;
    other.session_.clear();
}

std::filesystem::path restore_token_file() {
    return std::filesystem::path(g_get_user_data_dir()) / "davodo-ruvo-screencapture" / "screencast-restore-token";
}

ruvo::Result<ScreenCast> start_screencast(GDBusConnection* bus, const std::filesystem::path& token_file) {
    const guint32 version = property_u32(bus, "version", 0);
    // version 0 is property_u32's fallback, so no answer or no property means no ScreenCast
    // interface.
    if (version == 0) return ruvo::fail("the desktop portal offers no screen recording");

    // CreateSession: the session's handle comes in the answer.
    std::string session_handle;
    {
        PortalRequest request(bus);
        GVariantBuilder* options = options_with_token(request);
        // The portal returns the session's handle in the answer, so the code reads it from there
        // rather than deriving it from this token.
        g_variant_builder_add(options, "{sv}", "session_handle_token", g_variant_new_string("ruvo_screencapture"));
        auto results = ask("CreateSession", g_variant_new("(a{sv})", options), request);
        g_variant_builder_unref(options);
        if (!results) return ruvo::fail(results.error());
        const char* handle = nullptr;
        if (!g_variant_lookup(results->get(), "session_handle", "&s", &handle))
            return ruvo::fail("the desktop portal gave no screen cast session");
        session_handle = handle;
    }
    // From here on, every failed return destroys cast, which closes the session.
    ScreenCast cast(bus, session_handle);

    {
        PortalRequest request(bus);
        GVariantBuilder* options = options_with_token(request);
        // Monitors only and one source, so Start's answer should carry a single stream.
        g_variant_builder_add(options, "{sv}", "types", g_variant_new_uint32(kMonitor));
        g_variant_builder_add(options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        // The cursor is embedded only when the portal offers that mode; otherwise the portal's
        // default applies.
        if (property_u32(bus, "AvailableCursorModes", 0) & kCursorEmbedded)
            g_variant_builder_add(options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
        // persist_mode and restore_token are sent only when the portal's version is 4 or later.
        if (version >= 4) {
            g_variant_builder_add(options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
            const std::string token = read_token(token_file);
            if (!token.empty())
                g_variant_builder_add(options, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
        }
        auto results = ask("SelectSources", g_variant_new("(oa{sv})", session_handle.c_str(), options), request);
        g_variant_builder_unref(options);
        if (!results) return ruvo::fail(results.error());
    }

    {
        PortalRequest request(bus);
        GVariantBuilder* options = options_with_token(request);
        // The empty string is the parent window identifier.
        auto results = ask("Start", g_variant_new("(osa{sv})", session_handle.c_str(), "", options), request);
        g_variant_builder_unref(options);
        if (!results) return ruvo::fail(results.error());
        const char* token = nullptr;
        // Any token in Start's answer replaces the stored one, so the next run offers the newest.
        if (g_variant_lookup(results->get(), "restore_token", "&s", &token)) keep_token(token_file, token);
        GVariant* streams = g_variant_lookup_value(results->get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
        if (streams == nullptr || g_variant_n_children(streams) == 0) {
            if (streams != nullptr) g_variant_unref(streams);
            return ruvo::fail("the desktop portal gave no screen cast stream");
        }
        GVariant* properties = nullptr;
        // Only the first stream is used, for its PipeWire node id and its properties.
        g_variant_get_child(streams, 0, "(u@a{sv})", &cast.node, &properties);
        gint32 x = 0, y = 0, width = 0, height = 0;
        const bool has_position = g_variant_lookup(properties, "position", "(ii)", &x, &y);
        // area is set only with both a position and a positive size; otherwise it stays empty and
        // the caller picks the monitor itself.
        if (g_variant_lookup(properties, "size", "(ii)", &width, &height) && has_position && width > 0 && height > 0)
            cast.area = LogicalRect{double(x), double(y), double(width), double(height)};
        g_variant_unref(properties);
        g_variant_unref(streams);
    }

    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", session_handle.c_str(), nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &fds, nullptr, &error);
    if (reply == nullptr) {
        std::string text = std::string("OpenPipeWireRemote: ") + error->message;
        g_error_free(error);
        return ruvo::fail(text);
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The reply's handle is an index into the descriptor list; g_unix_fd_list_get returns a
    // duplicate, so unreferencing the list leaves the cast's descriptor open.
    cast.remote = fds != nullptr ? g_unix_fd_list_get(fds, index, &error) : -1;
    if (fds != nullptr) g_object_unref(fds);
    if (cast.remote < 0) {
        std::string text = error != nullptr ? error->message : "no descriptor";
        if (error != nullptr) g_error_free(error);
        return ruvo::fail("the desktop portal gave no PipeWire remote: " + text);
    }
    return cast;
}
