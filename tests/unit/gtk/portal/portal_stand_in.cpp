// A stand-in for the desktop portal's GlobalShortcuts interface, for tests on
// a private session bus: it owns org.freedesktop.portal.Desktop, opens
// sessions, binds what it is asked to (less what it is told to refuse), and
// emits Activated and Deactivated when the test says so through its control
// interface. Options:
//   --refuse ID            leave that shortcut out of the bound ones
//   --rebind ID=TRIGGER    bind that shortcut to TRIGGER instead
//   --cancel ID            answer a binding of that shortcut as cancelled
//   --without-interface    own the name but offer no GlobalShortcuts
//   --silent               answer no call at all (not even the interface's
//                          version), as a hung portal; each call it holds is
//                          printed as "held METHOD"
//   --no-answer            return each request's handle but never send the
//                          request's answer
// It prints "ready" once it owns the name, and ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Object path where the portal interface (or, without it, the control interface) is registered. It
// is also the root of every Request and Session path and the path that Activated and Deactivated
// are sent from.
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

// Introspection for the portal's two methods, two signals and one property. main registers its
// first interface, so GDBus checks incoming argument signatures against it before on_portal_call
// runs.
constexpr const char* portal_xml = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// Session objects carry only Close; create_session registers one object with this interface per
// session.
constexpr const char* session_xml = R"xml(<node>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
</node>)xml";

// The test's side: key events on demand, and what is bound now.
constexpr const char* control_xml = R"xml(<node>
  <interface name="app.ruvo.test.PortalControl">
    <method name="Activate"><arg name="id" type="s" direction="in"/></method>
    <method name="Deactivate"><arg name="id" type="s" direction="in"/></method>
    <method name="Bound"><arg type="a(sss)" direction="out"/></method>
    <method name="Sessions"><arg name="opened" type="u" direction="out"/><arg name="open" type="u" direction="out"/></method>
  </interface>
</node>)xml";

// One bound shortcut as stored per session, with the trigger already replaced by any --rebind.
// Bound reports these three strings, and key_event matches on id.
struct Shortcut {
    std::string id, description, trigger;
};

struct Portal {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* portal = nullptr;
    GDBusNodeInfo* session = nullptr;
    GDBusNodeInfo* control = nullptr;
    bool with_interface = true;
    bool silent = false;
    bool no_answer = false;
    // Each entry holds a reference taken in on_portal_call and is never answered, so each caller
    // waits until its own timeout.
    std::vector<GDBusMethodInvocation*> held;  // calls never answered (--silent)
    // Shortcut ids from --refuse and --cancel; bind_shortcuts checks every asked id against both
    // sets.
    std::set<std::string> refuse, cancel;
    // Maps a shortcut id to the trigger that replaces its preferred one, filled from --rebind.
    std::map<std::string, std::string> rebind;
    // Open sessions by path: their registration id and bound shortcuts.
    std::map<std::string, std::pair<guint, std::vector<Shortcut>>> sessions;
    // Counts every session ever created, while sessions.size() drops on Close. Sessions returns
    // both, so a test can tell a closed session from one never opened.
    guint32 sessions_opened = 0;
};

// The one state every handler reads and changes; the handlers get no user data and use this
// instead.
Portal portal;

// The portal's naming rule for Request and Session objects.
std::string object_path(const char* kind, const char* sender, const std::string& token) {
    // Skips the first character of the unique bus name (the colon) and turns dots into
    // underscores. For example, sender ":1.42" with kind "request" and token "t1" gives
    // "/org/freedesktop/portal/desktop/request/1_42/t1".
    std::string name = sender + 1;
    std::replace(name.begin(), name.end(), '.', '_');
    return std::string(portal_path) + "/" + kind + "/" + name + "/" + token;
}

// Returns the string under key, or an empty string when the key is missing or not a string. The
// borrowed "&s" pointer is copied into the returned std::string, so the caller may unref options
// afterwards.
std::string option(GVariant* options, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

void respond(const std::string& request, guint32 code, GVariant* results) {
    // results is a floating builder value; sinking and then unreffing it frees it without sending
    // anything, so the caller gets only the request handle.
    if (portal.no_answer) {
        g_variant_unref(g_variant_ref_sink(results));
        return;
    }
    // Broadcast on the request's own path, where clients read code 0 as success and 1 as
    // cancelled; g_variant_new takes over the floating results.
    g_dbus_connection_emit_signal(portal.bus, nullptr, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
}

// Handles Close, the session interface's only method. It unregisters the session object and drops
// its shortcuts, so Bound and key events no longer see them, while sessions_opened keeps its
// count. A path not in sessions still gets an empty reply.
void on_session_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer) {
    const auto found = portal.sessions.find(path);
    if (found != portal.sessions.end()) {
        g_dbus_connection_unregister_object(portal.bus, found->second.first);
        portal.sessions.erase(found);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void create_session(GVariant* parameters, const char* sender, GDBusMethodInvocation* invocation) {
    GVariant* options = nullptr;
    g_variant_get(parameters, "(@a{sv})", &options);
    // Both paths are built from tokens the caller chose, so the client can predict them and
    // subscribe to Response before the answer arrives.
    const std::string request = object_path("request", sender, option(options, "handle_token"));
    const std::string session = object_path("session", sender, option(options, "session_handle_token"));
    // option has already copied both strings, so options can be released here.
    g_variant_unref(options);
    // Static because GDBus keeps this vtable pointer for as long as the session object stays
    // registered.
    static const GDBusInterfaceVTable vtable = {&on_session_call, nullptr, nullptr, {}};
    const guint id = g_dbus_connection_register_object(portal.bus, session.c_str(), portal.session->interfaces[0],
                                                       &vtable, nullptr, nullptr, nullptr);
    // A new session starts with no shortcuts; its registration id is kept so Close can unregister
    // the object.
    portal.sessions[session] = {id, {}};
    ++portal.sessions_opened;
    // The method reply carrying the request handle goes out on the connection before the Response
    // signal, so the client sees the handle first.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    respond(request, 0, g_variant_builder_end(&results));
}

void bind_shortcuts(GVariant* parameters, const char* sender, GDBusMethodInvocation* invocation) {
    const char* session = nullptr;
    GVariant* asked = nullptr;
    GVariant* options = nullptr;
    // The third argument, the parent window, is skipped with nullptr; session and the iterated ids
    // borrow from parameters, which lives for the whole call.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &asked, nullptr, &options);
    const std::string request = object_path("request", sender, option(options, "handle_token"));
    g_variant_unref(options);
    // Replies before doing the work, as create_session does; with --no-answer this handle is all
    // the caller ever gets.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

    auto open = portal.sessions.find(session);
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    // An unknown session counts as cancelled from the start, so the loop always skips before
    // push_back and never touches open, which would be the end iterator.
    bool cancelled = open == portal.sessions.end();
    GVariantIter iter;
    g_variant_iter_init(&iter, asked);
    const char* id = nullptr;
    GVariant* info = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &info)) {
        Shortcut shortcut{id, option(info, "description"), option(info, "preferred_trigger")};
        g_variant_unref(info);
        // Once an id from --cancel appears, cancelled stays true, and that shortcut and every
        // later one are skipped; shortcuts seen before it are already in bound.
        if (portal.cancel.count(shortcut.id) != 0) cancelled = true;
        // A refused id is simply left out; it does not cancel the request.
        if (portal.refuse.count(shortcut.id) != 0 || cancelled) continue;
        if (auto other = portal.rebind.find(shortcut.id); other != portal.rebind.end()) shortcut.trigger = other->second;
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(&details, "{sv}", "trigger_description", g_variant_new_string(shortcut.trigger.c_str()));
        g_variant_builder_add(&bound, "(s@a{sv})", shortcut.id.c_str(), g_variant_builder_end(&details));
        // The stored copy carries the rebound trigger, matching what the reply says was bound.
        // Each call appends to what the session already holds, so binding the same id twice stores
        // it twice and key_event then emits twice.
        open->second.second.push_back(shortcut);
    }
    g_variant_unref(asked);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // Example: asking for "a" and "b" with --refuse b gives shortcuts holding only "a", which is
    // stored in the session and answered with code 0.
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    // A cancelled binding leaves the session with no shortcuts at all, so Bound and key events see
    // none, even though results may list shortcuts seen before the cancelled id.
    if (cancelled && open != portal.sessions.end()) open->second.second.clear();
    respond(request, cancelled ? 1 : 0, g_variant_builder_end(&results));
}

void on_portal_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // With --silent every call is held here, including the version property's Get, with a
    // reference that keeps the invocation alive unanswered. The printed line lets the test read
    // which call is waiting.
    if (portal.silent) {
        portal.held.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
        std::printf("held %s\n", method);
        std::fflush(stdout);
        return;
    }
    // The interface declares only these two methods, so any call that is not CreateSession is
    // BindShortcuts.
    if (std::strcmp(method, "CreateSession") == 0) {
        create_session(parameters, sender, invocation);
    } else {
        bind_shortcuts(parameters, sender, invocation);
    }
}

// Answers every property read with version 1; version is the interface's only property.
GVariant* on_portal_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                             gpointer) {
    return g_variant_new_uint32(1);
}

// Emits the signal once for each stored binding of id across all open sessions. Each carries the
// session path, the id, a millisecond monotonic timestamp and empty options; an id bound nowhere
// sends nothing.
void key_event(const char* signal, const char* id) {
    for (const auto& [session, open] : portal.sessions) {
        for (const Shortcut& shortcut : open.second) {
            if (shortcut.id != id) continue;
            g_dbus_connection_emit_signal(portal.bus, nullptr, portal_path, "org.freedesktop.portal.GlobalShortcuts",
                                          signal,
                                          g_variant_new("(ost@a{sv})", session.c_str(), id, g_get_monotonic_time() / 1000,
                                                        g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                          nullptr);
        }
    }
}

void on_control_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // Sessions returns how many sessions were ever opened, then how many are open now.
    if (std::strcmp(method, "Sessions") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(uu)", portal.sessions_opened, static_cast<guint32>(portal.sessions.size())));
        return;
    }
    // Bound lists every stored shortcut of every open session as (id, description, trigger), with
    // sessions in path order.
    if (std::strcmp(method, "Bound") == 0) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
        for (const auto& [session, open] : portal.sessions) {
            for (const Shortcut& s : open.second) {
                g_variant_builder_add(&list, "(sss)", s.id.c_str(), s.description.c_str(), s.trigger.c_str());
            }
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(sss))", g_variant_builder_end(&list)));
        return;
    }
    // Only Activate and Deactivate remain among the declared methods, each taking one id. The
    // signal is emitted before the reply, so it has been sent by the time the test's call returns.
    const char* id = nullptr;
    g_variant_get(parameters, "(&s)", &id);
    key_event(std::strcmp(method, "Activate") == 0 ? "Activated" : "Deactivated", id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// start_portal waits for exactly this line on standard output before the test goes on.
void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
}

// Called when the name is lost or cannot be acquired at all; quitting the loop makes main return 0
// after this message.
void on_name_lost(GDBusConnection*, const gchar* name, gpointer loop) {
    std::fprintf(stderr, "portal stand-in: lost the name %s\n", name);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main(int argc, char** argv) {
    // Options are read in order; an option that takes a value needs the next argument, which ++i
    // then consumes.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (word == "--without-interface") {
            portal.with_interface = false;
        } else if (word == "--silent") {
            portal.silent = true;
        } else if (word == "--no-answer") {
            portal.no_answer = true;
        } else if (value != nullptr && word == "--refuse") {
            portal.refuse.insert(argv[++i]);
        } else if (value != nullptr && word == "--cancel") {
            portal.cancel.insert(argv[++i]);
        } else if (value != nullptr && word == "--rebind" && std::strchr(value, '=') != nullptr) {
            const std::string pair = argv[++i];
            portal.rebind[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        } else {
            std::fprintf(stderr, "portal stand-in: cannot read the option %s\n", word.c_str());
            return 2;
        }
    }
    GError* error = nullptr;
    // The session bus is whichever one the environment names; under StandInPortalTest that is the
    // private test bus.
    portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (portal.bus == nullptr) {
        std::fprintf(stderr, "portal stand-in: %s\n", error->message);
        return 1;
    }
    portal.portal = g_dbus_node_info_new_for_xml(portal_xml, nullptr);
    portal.session = g_dbus_node_info_new_for_xml(session_xml, nullptr);
    portal.control = g_dbus_node_info_new_for_xml(control_xml, nullptr);
    // Silent, the property's Get comes to on_portal_call too, which holds it.
    static const GDBusInterfaceVTable portal_vtable = {&on_portal_call, &on_portal_property, nullptr, {}};
    static const GDBusInterfaceVTable silent_vtable = {&on_portal_call, nullptr, nullptr, {}};
    // control_vtable serves /app/ruvo/test and also the portal path when --without-interface is
    // given.
    static const GDBusInterfaceVTable control_vtable = {&on_control_call, nullptr, nullptr, {}};
    // Without the interface the object is still there with another one, as
    // on a desktop whose portal offers other interfaces only.
    g_dbus_connection_register_object(portal.bus, portal_path,
                                      portal.with_interface ? portal.portal->interfaces[0] : portal.control->interfaces[0],
                                      !portal.with_interface ? &control_vtable
                                      : portal.silent        ? &silent_vtable
                                                             : &portal_vtable,
                                      nullptr, nullptr, nullptr);
    // The test's control object is registered under every set of options.
    g_dbus_connection_register_object(portal.bus, "/app/ruvo/test", portal.control->interfaces[0], &control_vtable,
                                      nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The name is owned only after all objects are registered, so a client that sees the name
    // already finds them.
    g_bus_own_name_on_connection(portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, &on_name,
                                 &on_name_lost, loop, nullptr);
    // SIGTERM, which TearDown sends, quits the loop so main returns 0.
    g_unix_signal_add(SIGTERM, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
                      loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
