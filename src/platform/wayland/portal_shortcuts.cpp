#include "platform/wayland/portal_shortcuts.h"

#include <algorithm>

#include "platform/gtk/gerror_text.h"
#include "platform/wayland/portal_trigger.h"

namespace ruvo::platform::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

// What a Request object answered, filled in by its Response signal.
struct Response {
    bool answered = false;
    bool timed_out = false;
    guint32 code = 2;
    GVariant* results = nullptr;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
    auto* response = static_cast<Response*>(data);
    if (response->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    g_variant_get(parameters, "(u@a{sv})", &response->code, &response->results);
    response->answered = true;
}

guint subscribe_response(GDBusConnection* bus, const std::string& path, Response& response) {
    return g_dbus_connection_signal_subscribe(bus, portal_name, "org.freedesktop.portal.Request", "Response",
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_response,
                                              &response, nullptr);
}

}  // namespace

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::string why) {
    if (bus == nullptr) {
        unusable_ = "global shortcuts need the desktop portal on the session bus: " +
                    (why.empty() ? std::string("there is no session bus") : why);
        return;
    }
    bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    activated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Activated", portal_path,
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_signal,
                                                    this, nullptr);
    deactivated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Deactivated",
                                                      portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      &PortalShortcuts::on_signal, this, nullptr);
}

PortalShortcuts::~PortalShortcuts() {
    if (bus_ == nullptr) return;
    (void)remove_all();
    g_dbus_connection_signal_unsubscribe(bus_, activated_);
    g_dbus_connection_signal_unsubscribe(bus_, deactivated_);
    g_object_unref(bus_);
}

Status PortalShortcuts::check_interface() {
    if (unusable_) return fail(*unusable_);
    if (interface_seen_) return {};
    GError* error = nullptr;
    GVariant* version = g_dbus_connection_call_sync(
        bus_, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    if (version == nullptr) {
        // Asked once: a desktop without the interface does not grow one while
        // the program runs, and each later shortcut would wait for the same answer.
        unusable_ = "the desktop offers no global shortcuts through its portal: " + take_message(error);
        return fail(*unusable_);
    }
    g_variant_unref(version);
    interface_seen_ = true;
    return {};
}

std::string PortalShortcuts::next_token() { return "ruvo_" + std::to_string(++tokens_); }

Result<GVariant*> PortalShortcuts::request(const char* method, GVariant* parameters, const std::string& token) {
    // The Request object's path is known before the call, so its Response
    // cannot arrive before anyone listens: the sender's unique name without
    // its colon and with "_" for ".", then the token.
    std::string sender = g_dbus_connection_get_unique_name(bus_);
    sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string expected = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

    // The answer is awaited in a context of its own: the program's loop runs
    // nothing meanwhile, as with any other call its shell makes on the main thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Response response;
    guint subscription = subscribe_response(bus_, expected, response);
    GError* error = nullptr;
    GVariant* handle = g_dbus_connection_call_sync(bus_, portal_name, portal_path, shortcuts_interface, method,
                                                   parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                                                   nullptr, &error);
    std::string failure;
    if (handle == nullptr) {
        failure = take_message(error);
    } else {
        const char* path = nullptr;
        g_variant_get(handle, "(&o)", &path);
        if (expected != path) {  // a portal older than the handle_token rule
            g_dbus_connection_signal_unsubscribe(bus_, subscription);
            subscription = subscribe_response(bus_, path, response);
        }
        g_variant_unref(handle);
        GSource* timer = g_timeout_source_new(static_cast<guint>(answer_time_.count()));
        g_source_set_callback(
            timer,
            [](gpointer data) {
                static_cast<Response*>(data)->timed_out = true;
                return G_SOURCE_REMOVE;
            },
            &response, nullptr);
        g_source_attach(timer, context);
        while (!response.answered && !response.timed_out) g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_dbus_connection_signal_unsubscribe(bus_, subscription);
    g_main_context_pop_thread_default(context);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);

    if (!failure.empty()) return fail(failure);
    if (!response.answered) return fail("the desktop did not answer in time");
    if (response.code != 0) {
        if (response.results != nullptr) g_variant_unref(response.results);
        return fail(response.code == 1 ? "the user cancelled it" : "the desktop refused it");
    }
    return response.results;
}

void PortalShortcuts::close_session(const std::string& session) {
    g_dbus_connection_call(bus_, portal_name, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

Status PortalShortcuts::add(const std::string& shortcut, ShortcutHandler handler) {
    auto combo = parse_shortcut(shortcut);
    if (!combo) return fail(combo.error());
    for (const Binding& held : bindings_) {
        if (held.shortcut == shortcut) return fail("the shortcut " + shortcut + " is already registered");
        if (held.combo == *combo) {
            return fail("the shortcut " + shortcut + " is already registered as " + held.shortcut);
        }
    }
    const auto trigger = portal_trigger(*combo);
    if (!trigger) return fail("the desktop has no name for the key of the shortcut " + shortcut);
    if (auto usable = check_interface(); !usable) return usable;

    const std::string create_token = next_token();
    const std::string session_token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(create_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    auto created = request("CreateSession", g_variant_new("(@a{sv})", g_variant_builder_end(&options)), create_token);
    if (!created) return fail("the desktop opened no shortcut session for " + shortcut + ": " + created.error());
    // A string by the interface's definition; an object path from some desktops.
    std::string session;
    if (GVariant* handle = g_variant_lookup_value(*created, "session_handle", nullptr)) {
        if (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
            g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) {
            const char* text = g_variant_get_string(handle, nullptr);
            if (g_variant_is_object_path(text)) session = text;
        }
        g_variant_unref(handle);
    }
    g_variant_unref(*created);
    if (session.empty()) return fail("the desktop opened no shortcut session for " + shortcut);

    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
    const std::string description = "Davodo Ruvo capture (" + shortcut + ")";
    g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(description.c_str()));
    g_variant_builder_add(&details, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", shortcut.c_str(), g_variant_builder_end(&details));
    const std::string bind_token = next_token();
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
    auto bound = request("BindShortcuts",
                         g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), g_variant_builder_end(&list), "",
                                       g_variant_builder_end(&options)),
                         bind_token);
    if (!bound) {
        close_session(session);
        return fail("the desktop did not bind the shortcut " + shortcut + ": " + bound.error());
    }

    // The desktop answers with the shortcuts it bound, each with the trigger
    // it chose; one left out, or bound to other keys, does not work as asked.
    std::optional<std::string> chosen;
    bool listed = false;
    if (GVariant* shortcuts = g_variant_lookup_value(*bound, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const char* id = nullptr;
        GVariant* info = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &info)) {
            if (shortcut == id) {
                listed = true;
                const char* text = nullptr;
                if (g_variant_lookup(info, "trigger_description", "&s", &text)) chosen = text;
            }
            g_variant_unref(info);
        }
        g_variant_unref(shortcuts);
    }
    g_variant_unref(*bound);
    if (!listed) {
        close_session(session);
        return fail("the desktop refused the shortcut " + shortcut);
    }
    if (chosen && !same_trigger(*trigger, *chosen)) {
        close_session(session);
        return fail("the desktop bound the shortcut " + shortcut + " to " +
                    (chosen->empty() ? std::string("no keys") : *chosen) + " instead");
    }
    bindings_.push_back(Binding{shortcut, *combo, session, std::move(handler), false});
    return {};
}

Status PortalShortcuts::remove(const std::string& shortcut) {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [&](const Binding& binding) { return binding.shortcut == shortcut; });
    if (found == bindings_.end()) return fail("the shortcut " + shortcut + " is not registered");
    close_session(found->session);
    bindings_.erase(found);
    return {};
}

Status PortalShortcuts::remove_all() {
    for (const Binding& binding : bindings_) close_session(binding.session);
    bindings_.clear();
    return {};
}

Status PortalShortcuts::watch(KeyPressWatcher watcher) {
    if (!watcher) return {};
    return fail("the desktop reports no key presses other than the program's own shortcuts");
}

void PortalShortcuts::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    static_cast<PortalShortcuts*>(self)->on_key(g_strcmp0(signal, "Activated") == 0, session, id);
}

void PortalShortcuts::on_key(bool pressed, const std::string& session, const std::string& id) {
    for (Binding& binding : bindings_) {
        if (binding.session != session || binding.shortcut != id) continue;
        if (!pressed && !binding.down) return;  // a release whose press was not seen
        binding.down = pressed;
        // A copy: the handler may let this very shortcut go.
        ShortcutHandler handler = binding.handler;
        if (handler) handler(pressed ? KeyState::Pressed : KeyState::Released);
        return;
    }
}

}  // namespace ruvo::platform::gtk
