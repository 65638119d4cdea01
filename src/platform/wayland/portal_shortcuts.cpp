/*
 * Registers global shortcuts through the desktop portal's GlobalShortcuts interface on the session
 * bus. bind checks and stores a Binding, then asks once whether the interface exists or opens a
 * session straight away. Each binding then moves from Creating (CreateSession) to Binding
 * (BindShortcuts) to Bound. Every step sends a request whose reply, Response signal and timer
 * carry the binding's id and serial, so answers to an older step or a dropped binding are ignored.
 * give_up and forget drop a binding and close its session, and remove marks a binding that is
 * mid-request as let go. Activated and Deactivated signals reach a Bound binding's handler by
 * session and shortcut id.
 */
#include "platform/wayland/portal_shortcuts.h"

#include <algorithm>

#include "platform/gtk/gerror_text.h"
#include "platform/wayland/portal_trigger.h"

namespace ruvo::platform::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
// Used both when the bus gave up on a call and when a request's own timer ran out before its
// Response came.
constexpr const char* no_answer_text = "the desktop did not answer in time";

// The words for a call that failed: a call the bus gave up on is one the
// desktop did not answer.
std::string call_failure(GError* error) {
    // The error is consumed on both branches: freed here on a timeout, otherwise passed to
    // take_message, so callers must not touch it afterwards.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        g_error_free(error);
        return no_answer_text;
    }
    return take_message(error);
}

// Narrows the milliseconds to GDBus's gint timeout. For example, 25000 ms is passed as 25000.
gint timeout_ms(std::chrono::milliseconds time) { return static_cast<gint>(time.count()); }

}  // namespace

// What a reply, an answer or a timer belongs to. A reply that comes after
// this object went finds its cancellable cancelled and touches nothing.
struct PortalShortcuts::CallContext {
    // Dereferenced only after the cancellable check, or from a subscription or timer that the
    // destructor removes through stop_request before the object goes.
    PortalShortcuts* self;
    unsigned id;      // the binding; 0 for the interface check
    // Compared with the binding's current serial, so a late answer to an earlier step or an
    // earlier request matches nothing.
    unsigned serial;  // the binding's request it answers
};

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::string why) {
    // Without a bus, bus_ stays null and every later bind that passes parsing and the duplicate
    // checks answers NotOffered with this text.
    if (bus == nullptr) {
        unusable_ = "global shortcuts need the desktop portal on the session bus: " +
                    (why.empty() ? std::string("there is no session bus") : why);
        return;
    }
    bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    cancellable_ = g_cancellable_new();
    // Both signals go to one callback, which tells a press from a release by the signal's name.
    // These subscriptions hold `this` with no destroy notifier, so the destructor must unsubscribe
    // them.
    activated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Activated", portal_path,
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcuts::on_signal,
                                                    this, nullptr);
    deactivated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Deactivated",
                                                      portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      &PortalShortcuts::on_signal, this, nullptr);
}

PortalShortcuts::~PortalShortcuts() {
    if (bus_ == nullptr) return;
    // Cancelling first makes every call still in flight end in CANCELLED, and those callbacks
    // return before reaching `this`.
    g_cancellable_cancel(cancellable_);
    for (auto& binding : bindings_) {
        // Removes each binding's Response subscription and timer. Their destroy notifiers free the
        // CallContexts, so no callback outlives the object.
        stop_request(*binding);
        if (!binding->session.empty()) close_session(binding->session);
    }
    bindings_.clear();
    g_dbus_connection_signal_unsubscribe(bus_, activated_);
    g_dbus_connection_signal_unsubscribe(bus_, deactivated_);
    g_object_unref(cancellable_);
    g_object_unref(bus_);
}

// A linear search by id. Null means the binding was given up or forgotten, which is how late
// callbacks learn to do nothing.
PortalShortcuts::Binding* PortalShortcuts::find(unsigned id) {
    for (auto& binding : bindings_)
        if (binding->id == id) return binding.get();
    return nullptr;
}

// The same counter also feeds request serials, so every token and serial is distinct. The first
// token is "ruvo_1".
std::string PortalShortcuts::next_token() { return "ruvo_" + std::to_string(++tokens_); }

ShortcutRegistration PortalShortcuts::bind(const std::string& shortcut, ShortcutHandler handler,
                                           ShortcutSettled settled) {
    using enum ShortcutStatus;
    auto combo = parse_shortcut(shortcut);
    // A string that does not parse is refused as Taken, with the parser's own words.
    if (!combo) return {Taken, combo.error()};
    // Duplicates are checked both by text and by parsed keys, skipping bindings already let go
    // that only wait to be closed. Two spellings of the same keys are refused, naming the first.
    for (const auto& held : bindings_) {
        if (held->let_go) continue;
        if (held->shortcut == shortcut) return {Taken, "the shortcut " + shortcut + " is already registered"};
        if (held->combo == *combo) {
            return {Taken, "the shortcut " + shortcut + " is already registered as " + held->shortcut};
        }
    }
    // The trigger is checked before unusable_, so a key the portal cannot name gets that reason
    // even when there is no bus.
    const auto trigger = portal_trigger(*combo);
    if (!trigger) return {NotOffered, "the desktop has no name for the key of the shortcut " + shortcut};
    if (unusable_) return {NotOffered, *unusable_};

    auto binding = std::make_unique<Binding>();
    // Ids start at 1, because 0 marks the interface check's context.
    binding->id = ++ids_;
    binding->shortcut = shortcut;
    binding->combo = *combo;
    binding->trigger = *trigger;
    binding->handler = std::move(handler);
    binding->settled = std::move(settled);
    // The reference stays valid after the move: the vector holds pointers, so growing it does not
    // move the Binding.
    Binding& added = *binding;
    bindings_.push_back(std::move(binding));
    // Until the interface is confirmed, the binding stays at Step::Waiting. ask_interface does
    // nothing when a check is already in flight.
    if (interface_seen_) {
        create_session(added);
    } else {
        ask_interface();
    }
    // Every stored binding answers Pending. Its settled callback later gets Registered from
    // on_response or NotOffered from give_up.
    return {Pending, {}};
}

Status PortalShortcuts::add(const std::string& shortcut, ShortcutHandler handler) {
    auto registration = bind(shortcut, std::move(handler), {});
    // Pending counts as success here, and no settled callback is passed, so a later refusal by the
    // desktop reaches nobody.
    if (registration.status == ShortcutStatus::Registered || registration.status == ShortcutStatus::Pending) return {};
    return fail(registration.reason);
}

// Asked once for all bindings that wait: a desktop without the interface
// does not grow one while the program runs, and each binding would wait for
// the same answer.
void PortalShortcuts::ask_interface() {
    if (asking_interface_) return;
    asking_interface_ = true;
    // Reads the interface's version property. Only whether the call succeeds matters; the value
    // itself is thrown away in on_interface.
    g_dbus_connection_call(
        bus_, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        timeout_ms(call_time_), cancellable_,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            // Owning the context here frees it on every path, including the cancelled one.
            std::unique_ptr<CallContext> context(static_cast<CallContext*>(data));
            // Only the destructor cancels, so `this` may already be gone and must not be touched.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            context->self->on_interface(reply, error);
        },
        new CallContext{this, 0, 0});
}

void PortalShortcuts::on_interface(GVariant* reply, GError* error) {
    // Cleared first, so that after a timeout a later bind can ask again.
    asking_interface_ = false;
    std::string reason;
    if (reply != nullptr) {
        g_variant_unref(reply);
        interface_seen_ = true;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        // Not kept: a portal that was slow to start may answer the next time.
        g_error_free(error);
        reason = std::string("the desktop portal did not answer in time");
    } else {
        unusable_ = "the desktop offers no global shortcuts through its portal: " + take_message(error);
        reason = *unusable_;
    }
    // Ids are collected before acting, because give_up, forget and settled callbacks may change
    // bindings_. Each binding is then looked up afresh.
    std::vector<unsigned> waiting;
    for (const auto& binding : bindings_)
        if (binding->step == Step::Waiting) waiting.push_back(binding->id);
    for (unsigned id : waiting) {
        Binding* binding = find(id);
        if (binding == nullptr) continue;
        // On a timeout, unusable_ stays unset: waiting bindings are given up, but the next bind
        // asks the portal again.
        if (!interface_seen_) {
            give_up(id, reason);
        } else if (binding->let_go) {
            forget(id);
        } else {
            create_session(*binding);
        }
    }
}

void PortalShortcuts::create_session(Binding& binding) {
    binding.step = Step::Creating;
    // One token names the Request object whose Response is awaited; the other names the session
    // the portal opens.
    const std::string create_token = next_token();
    const std::string session_token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(create_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    send_request(binding, "CreateSession", g_variant_new("(@a{sv})", g_variant_builder_end(&options)), create_token);
}

void PortalShortcuts::bind_in_session(Binding& binding) {
    binding.step = Step::Binding;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
    // Each session binds exactly one shortcut, whose id is the shortcut string itself; on_response
    // and on_key match on that string.
    const std::string description = "Davodo Ruvo capture (" + binding.shortcut + ")";
    g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(description.c_str()));
    g_variant_builder_add(&details, "{sv}", "preferred_trigger", g_variant_new_string(binding.trigger.c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", binding.shortcut.c_str(), g_variant_builder_end(&details));
    const std::string bind_token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
    // The empty string is the parent-window argument of BindShortcuts.
    send_request(binding, "BindShortcuts",
                 g_variant_new("(o@a(sa{sv})s@a{sv})", binding.session.c_str(), g_variant_builder_end(&list), "",
                               g_variant_builder_end(&options)),
                 bind_token);
}

void PortalShortcuts::send_request(Binding& binding, const char* method, GVariant* parameters,
                                   const std::string& token) {
    // The Request object's path is known before the call, so its Response
    // cannot arrive before anyone listens: the sender's unique name without
    // its colon and with "_" for ".", then the token.
    std::string sender = g_dbus_connection_get_unique_name(bus_);
    // Example: the unique name ":1.42" becomes "1_42", giving ".../request/1_42/ruvo_3" for token
    // ruvo_3.
    sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    // Drops the previous step's subscription and timer before the new serial makes their answers
    // stale anyway.
    stop_request(binding);
    // A fresh serial from the shared counter, so nothing sent for an earlier step can match this
    // request.
    binding.serial = ++tokens_;
    binding.request = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    // Subscribing before the call means a Response sent right after the portal accepts it cannot
    // be missed.
    subscribe_response(binding);
    g_dbus_connection_call(
        bus_, portal_name, portal_path, shortcuts_interface, method, parameters, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, timeout_ms(call_time_), cancellable_,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            std::unique_ptr<CallContext> context(static_cast<CallContext*>(data));
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_error_free(error);
                return;
            }
            context->self->on_method_reply(context->id, context->serial, reply, error);
        },
        new CallContext{this, binding.id, binding.serial});
}

void PortalShortcuts::subscribe_response(Binding& binding) {
    binding.response = g_dbus_connection_signal_subscribe(
        bus_, portal_name, "org.freedesktop.portal.Request", "Response", binding.request.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            const auto* context = static_cast<const CallContext*>(data);
            // A Response of another shape is ignored, and the binding keeps waiting for its timer.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
            guint32 code = 2;
            GVariant* results = nullptr;
            g_variant_get(parameters, "(u@a{sv})", &code, &results);
            context->self->on_response(context->id, context->serial, code, results);
            g_variant_unref(results);
        },
        new CallContext{this, binding.id, binding.serial}, [](gpointer data) { delete static_cast<CallContext*>(data); });
}

void PortalShortcuts::on_method_reply(unsigned id, unsigned serial, GVariant* reply, GError* error) {
    Binding* binding = find(id);
    // The Response may come before the reply: then the binding has moved on.
    if (binding == nullptr || binding->serial != serial || binding->response == 0) {
        if (reply != nullptr) g_variant_unref(reply);
        if (error != nullptr) g_error_free(error);
        return;
    }
    if (reply == nullptr) {
        // call_failure consumes the error, and give_up removes the binding.
        give_up(id, call_failure(error));
        return;
    }
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // Resubscribing to the returned path frees the old subscription's context through its destroy
    // notifier.
    if (binding->request != path) {  // a portal older than the handle_token rule
        g_dbus_connection_signal_unsubscribe(bus_, binding->response);
        binding->request = path;
        subscribe_response(*binding);
    }
    g_variant_unref(reply);
    // Opening a session asks nobody; a binding may wait for the user.
    const auto time = binding->step == Step::Binding ? person_time_ : call_time_;
    // The timer starts only once the portal has accepted the call. It carries the same id and
    // serial, so a timer for an earlier step finds nothing to do.
    binding->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(time.count()),
        [](gpointer data) {
            const auto* context = static_cast<const CallContext*>(data);
            context->self->on_timeout(context->id, context->serial);
            return G_SOURCE_REMOVE;
        },
        new CallContext{this, id, serial}, [](gpointer data) { delete static_cast<CallContext*>(data); });
}

void PortalShortcuts::on_timeout(unsigned id, unsigned serial) {
    Binding* binding = find(id);
    if (binding == nullptr || binding->serial != serial) return;
    // Zeroed so that give_up's stop_request does not remove a source that already ends with this
    // callback.
    binding->timer = 0;  // this source ends as the callback returns
    // The desktop is told to drop the request, so a late dialog goes away.
    g_dbus_connection_call(bus_, portal_name, binding->request.c_str(), "org.freedesktop.portal.Request", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    give_up(id, no_answer_text);
}

void PortalShortcuts::stop_request(Binding& binding) {
    if (binding.response != 0) g_dbus_connection_signal_unsubscribe(bus_, binding.response);
    if (binding.timer != 0) g_source_remove(binding.timer);
    // Zeroing makes repeated calls harmless and tells on_method_reply and on_response that this
    // step is finished.
    binding.response = 0;
    binding.timer = 0;
}

void PortalShortcuts::on_response(unsigned id, unsigned serial, guint32 code, GVariant* results) {
    Binding* binding = find(id);
    // A Response that does not match this binding's current request is ignored, so stale answers
    // cannot act on it.
    if (binding == nullptr || binding->serial != serial || binding->response == 0) return;
    // Stopping first means the timer cannot also give up this step.
    stop_request(*binding);
    // Code 1 means the user cancelled; any other non-zero code is treated as a refusal. Zero is
    // success.
    const std::string refusal = code == 1 ? "the user cancelled it" : "the desktop refused it";

    if (binding->step == Step::Creating) {
        if (code != 0) {
            give_up(id, "the desktop opened no shortcut session for " + binding->shortcut + ": " + refusal);
            return;
        }
        // A string by the interface's definition; an object path from some desktops.
        if (GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr)) {
            if (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) {
                const char* text = g_variant_get_string(handle, nullptr);
                // Only a valid object path is kept. Anything else leaves session empty, and the
                // binding is given up below.
                if (g_variant_is_object_path(text)) binding->session = text;
            }
            g_variant_unref(handle);
        }
        if (binding->session.empty()) {
            give_up(id, "the desktop opened no shortcut session for " + binding->shortcut);
        } else if (binding->let_go) {
            // Now that the session is known, forget closes it.
            forget(id);
        } else {
            bind_in_session(*binding);
        }
        return;
    }

    if (code != 0) {
        give_up(id, "the desktop did not bind the shortcut " + binding->shortcut + ": " + refusal);
        return;
    }
    // The desktop answers with the shortcuts it bound, each with the trigger
    // it chose; one left out, or bound to other keys, does not work as asked.
    std::optional<std::string> chosen;
    bool listed = false;
    if (GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const char* name = nullptr;
        GVariant* info = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &info)) {
            if (binding->shortcut == name) {
                listed = true;
                const char* text = nullptr;
                // With no trigger_description, chosen stays empty and the binding is accepted as
                // asked.
                if (g_variant_lookup(info, "trigger_description", "&s", &text)) chosen = text;
            }
            g_variant_unref(info);
        }
        g_variant_unref(shortcuts);
    }
    if (!listed) {
        give_up(id, "the desktop refused the shortcut " + binding->shortcut);
    } else if (chosen && !same_trigger(binding->trigger, *chosen)) {
        give_up(id, "the desktop bound the shortcut " + binding->shortcut + " to " +
                        (chosen->empty() ? std::string("no keys") : *chosen) + " instead");
    } else if (binding->let_go) {
        forget(id);
    } else {
        binding->step = Step::Bound;
        // A copy: the callback may let this very shortcut go.
        ShortcutSettled settled = std::move(binding->settled);
        if (settled) settled({ShortcutStatus::Registered, {}});
    }
}

void PortalShortcuts::give_up(unsigned id, const std::string& reason) {
    Binding* binding = find(id);
    if (binding == nullptr) return;
    // Both tell and settled are taken before forget destroys the binding. The callback therefore
    // runs with the binding already gone and may register the same shortcut again.
    const bool tell = !binding->let_go;
    ShortcutSettled settled = std::move(binding->settled);
    forget(id);
    if (tell && settled) settled({ShortcutStatus::NotOffered, reason});
}

void PortalShortcuts::forget(unsigned id) {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [id](const std::unique_ptr<Binding>& binding) { return binding->id == id; });
    if (found == bindings_.end()) return;
    stop_request(**found);
    // A session is closed only if CreateSession answered with one; Waiting and Creating bindings
    // have none yet.
    if (!(*found)->session.empty()) close_session((*found)->session);
    bindings_.erase(found);
}

void PortalShortcuts::close_session(const std::string& session) {
    // Fire-and-forget: the default timeout, no cancellable and no reply handler.
    g_dbus_connection_call(bus_, portal_name, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

Status PortalShortcuts::remove(const std::string& shortcut) {
    // Bindings already let go are skipped, so removing the same shortcut twice fails the second
    // time.
    const auto found = std::find_if(bindings_.begin(), bindings_.end(), [&](const std::unique_ptr<Binding>& binding) {
        return !binding->let_go && binding->shortcut == shortcut;
    });
    if (found == bindings_.end()) return fail("the shortcut " + shortcut + " is not registered");
    Binding& binding = **found;
    // Neither step has a request in flight, so the binding can be dropped at once.
    if (binding.step == Step::Bound || binding.step == Step::Waiting) {
        forget(binding.id);
    } else {
        // The desktop is answering: what it opens is closed when the answer comes.
        binding.let_go = true;
        // Clearing settled and the handler means neither a late Registered nor a key press reaches
        // the caller. The binding stays in bindings_ until its answer arrives.
        binding.settled = nullptr;
        binding.handler = nullptr;
    }
    return {};
}

Status PortalShortcuts::remove_all() {
    // The strings are collected first because remove may erase from bindings_ during the loop.
    std::vector<std::string> held;
    for (const auto& binding : bindings_)
        if (!binding->let_go) held.push_back(binding->shortcut);
    for (const auto& shortcut : held) (void)remove(shortcut);
    return {};
}

Status PortalShortcuts::watch(KeyPressWatcher watcher) {
    // Clearing the watcher always succeeds; installing one is always refused.
    if (!watcher) return {};
    return fail("the desktop reports no key presses other than the program's own shortcuts");
}

void PortalShortcuts::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant* parameters, gpointer self) {
    // The signal carries the session, the shortcut id, a timestamp and options. Only the first two
    // are used.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    // Deactivated counts as a release.
    static_cast<PortalShortcuts*>(self)->on_key(g_strcmp0(signal, "Activated") == 0, session, id);
}

void PortalShortcuts::on_key(bool pressed, const std::string& session, const std::string& id) {
    for (auto& binding : bindings_) {
        // Only a Bound binding reacts, and only to its own session and shortcut id. Signals for
        // other sessions are ignored.
        if (binding->step != Step::Bound || binding->session != session || binding->shortcut != id) continue;
        if (!pressed && !binding->down) return;  // a release whose press was not seen
        // down records the press, so a later release is passed on only after a press was seen.
        binding->down = pressed;
        // A copy: the handler may let this very shortcut go.
        ShortcutHandler handler = binding->handler;
        if (handler) handler(pressed ? KeyState::Pressed : KeyState::Released);
        return;
    }
}

}  // namespace ruvo::platform::gtk
