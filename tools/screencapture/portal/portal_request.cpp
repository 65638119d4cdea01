/*
 * Waits for desktop-portal calls by iterating the default main context until there is an answer, a
 * time-out, a stop request or, for requests, the portal's exit. call_portal_method runs plain
 * method calls asynchronously. PortalRequest::call uses it for methods that return a Request
 * handle, then waits for the Response signal subscribed to in the constructor. The three time-outs
 * are file-wide, shared by every call, and set_timeouts_for_test changes them for all later calls.
 */
#include "portal_request.h"

#include <atomic>

#include "stop_request.h"

namespace {

// These start at the header's defaults; the desktop wait shares the call's 25 s.
int call_timeout_ms = kCallTimeoutMs;
int desktop_timeout_ms = kCallTimeoutMs;
int person_timeout_ms = kPersonTimeoutMs;

// The atomic counter gives each request in the process its own token, so two live requests never
// predict the same path.
std::string next_token() {
    static std::atomic<unsigned> counter{0};
    return "ruvo_screencapture_" + std::to_string(counter++);
}

// The portal's name for a caller: its unique bus name without the colon and
// with dots as underscores (":1.42" becomes "1_42").
std::string sender_part(GDBusConnection* bus) {
    std::string name = g_dbus_connection_get_unique_name(bus);
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

}  // namespace

PortalRequest::PortalRequest(GDBusConnection* bus) : bus_(bus), token_(next_token()) {
    // For bus name ":1.42" and the first token this is
    // /org/freedesktop/portal/desktop/request/1_42/ruvo_screencapture_0.
    subscribe(std::string(kPortalPath) + "/request/" + sender_part(bus) + "/" + token_);
}

PortalRequest::~PortalRequest() {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (watch_ != 0) g_bus_unwatch_name(watch_);
}

void PortalRequest::subscribe(const std::string& path) {
    // Dropping the old subscription first means at most one Response handler points at `this`.
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    path_ = path;
    // The handler gets `this`, so the object must outlive the subscription, which is why the
    // destructor unsubscribes.
    subscription_ = g_dbus_connection_signal_subscribe(bus_, kPortalName, "org.freedesktop.portal.Request", "Response",
                                                       path_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                                       this, nullptr);
}

void PortalRequest::on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parameters, gpointer data) {
    auto& self = *static_cast<PortalRequest*>(data);
    // A Response of any other shape is ignored, and the wait then ends only by its other
    // conditions.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    // The @ format hands over a reference to the results dictionary, which results_ then owns.
    g_variant_get(parameters, "(u@a{sv})", &self.response_, &results);
    self.results_.reset(results);
    self.answered_ = true;
}

void PortalRequest::on_portal_gone(GDBusConnection*, const char*, gpointer data) {
    static_cast<PortalRequest*>(data)->portal_gone_ = true;
}

void PortalRequest::set_timeouts_for_test(int call_ms, int desktop_ms, int person_ms) {
    call_timeout_ms = call_ms;
    desktop_timeout_ms = desktop_ms;
    person_timeout_ms = person_ms;
}

ruvo::Result<VariantPtr> call_portal_method(GDBusConnection* bus, const char* interface, const char* method,
                                            GVariant* parameters, const GVariantType* reply_type) {
    // Reply lives on this stack frame, and the callback writes into it only when the call was not
    // cancelled.
    struct Reply {
        bool done = false;
        GVariant* value = nullptr;
        GError* error = nullptr;
    };
    Reply reply;
    // Cancelled when the wait ends early: the late reply then touches nothing.
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_call(
        bus, kPortalName, kPortalPath, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
        call_timeout_ms, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // After cancellation the callback returns before touching reply, whose frame may be
            // gone by then.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            auto& reply = *static_cast<Reply*>(data);
            reply = Reply{true, value, error};
        },
        &reply);
    while (!reply.done && !stop_requested()) g_main_context_iteration(nullptr, TRUE);
    // Cancelling a call that has already finished does nothing; cancelling matters when a stop
    // ended the wait.
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (!reply.done) return ruvo::fail(std::string("stopped while waiting for the desktop portal (") + method + ")");
    if (reply.value == nullptr) {
        // A time-out from call_timeout_ms gets its own wording, and any other error passes on the
        // bus's message.
        const bool late = g_error_matches(reply.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        std::string text = std::string(method) + ": " +
                           (late ? std::string("the desktop portal did not answer in time") : reply.error->message);
        g_error_free(reply.error);
        return ruvo::fail(text);
    }
    return VariantPtr(reply.value);
}

ruvo::Result<PortalAnswer> PortalRequest::call(const char* interface, const char* method, GVariant* parameters,
                                               AnswerWait wait) {
    auto reply = call_portal_method(bus_, interface, method, parameters, G_VARIANT_TYPE("(o)"));
    if (!reply) return ruvo::fail(reply.error());
    const char* handle = nullptr;
    // &o borrows the path string inside reply, so handle is valid only while reply lives.
    g_variant_get(reply->get(), "(&o)", &handle);
    // A portal older than the predictable paths answers on the path it returns.
    if (!answered_ && path_ != handle) subscribe(handle);
    // Watched from here on: the call has started the portal if it was not
    // running, so a vanished name now means it ended.
    watch_ = g_bus_watch_name_on_connection(bus_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                            on_portal_gone, this, nullptr);

    bool late = false;
    // The one-shot timer only sets `late`; a person's dialog gets person_timeout_ms, everything
    // else desktop_timeout_ms.
    const guint timer = g_timeout_add(
        static_cast<guint>(wait == AnswerWait::Person ? person_timeout_ms : desktop_timeout_ms),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!answered_ && !portal_gone_ && !late && !stop_requested()) g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself by returning G_SOURCE_REMOVE, so only a
    // pending one is removed here.
    if (!late) g_source_remove(timer);
    if (!answered_) {
        // The request is closed without waiting for a reply, and the flush sends the message
        // before the failure can end the program.
        g_dbus_connection_call(bus_, kPortalName, path_.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        if (portal_gone_) return ruvo::fail(std::string("the desktop portal went away during ") + method);
        if (late) return ruvo::fail(std::string("the desktop portal did not answer ") + method + " in time");
        return ruvo::fail(std::string("stopped while waiting for the desktop portal"));
    }
    PortalAnswer answer;
    // Only 0 and 1 have their own kinds; 2 and any other code count as refused.
    answer.kind = response_ == 0   ? PortalAnswer::Kind::Done
                  : response_ == 1 ? PortalAnswer::Kind::Cancelled
                                   : PortalAnswer::Kind::Refused;
    // Results are handed over only for Done, so PortalAnswer::results stays empty otherwise.
    if (answer.kind == PortalAnswer::Kind::Done) answer.results = std::move(results_);
    return answer;
}

ruvo::Result<GDBusConnection*> session_bus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::string text = std::string("no session bus: ") + error->message;
        g_error_free(error);
        return ruvo::fail(text);
    }
    return bus;
}

VariantPtr portal_property(GDBusConnection* bus, const char* interface, const char* property) {
    // Any failure of Properties.Get gives an empty pointer, and callers fall back to a default.
    auto reply = call_portal_method(bus, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // The "(v)" format unboxes the variant, and VariantPtr takes the new reference.
    g_variant_get(reply->get(), "(v)", &value);
    return VariantPtr(value);
}
