#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface, for
// sessions where the program cannot grab keys itself (Wayland). Each shortcut
// is bound in a portal session of its own, since a session binds only once:
// letting a shortcut go closes its session. A shortcut counts as held only when
// the desktop bound it with the trigger asked for; a refusal, another trigger,
// a cancelled dialog, a portal without the interface, or one that does not
// answer in time mean the desktop does not give it (NotOffered).
//
// Nothing here waits on the bus: a binding is Pending while the desktop
// answers, and its outcome reaches the caller's settled callback from the
// main loop. Main thread only.
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/global_shortcuts.h"
#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {

class PortalShortcuts final : public GlobalShortcuts {
public:
    // bus: the session bus the portal is on (a reference is taken); without one,
    // every add fails with `why`.
    PortalShortcuts(GDBusConnection* bus, std::string why = {});
    ~PortalShortcuts() override;
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Starts a binding and answers at once: Pending while the desktop answers.
    ShortcutRegistration bind(const std::string& shortcut, ShortcutHandler handler, ShortcutSettled settled) override;
    // bind() without a callback: a pending binding counts as done, and the
    // desktop's answer binds the shortcut or leaves it unbound, silently.
    Status add(const std::string& shortcut, ShortcutHandler handler) override;
    // Lets a shortcut go, also one the desktop has not answered for yet: its
    // session is closed when the answer comes, and nobody is told.
    Status remove(const std::string& shortcut) override;
    Status remove_all() override;
    // The portal tells a program only of its own shortcuts: there is no way to
    // see other key presses, so this fails.
    Status watch(KeyPressWatcher watcher) override;

    // How long the desktop may take. `call`: the reply to a method call, and
    // the answer to a request no person takes part in (opening a session);
    // the portal gives both at once unless it hangs, so this is the bus's own
    // time-out for a call. `person`: the answer to a binding, for which the
    // desktop may ask the user in a dialog, so it is long enough for a person.
    void set_answer_times(std::chrono::milliseconds call, std::chrono::milliseconds person) {
        call_time_ = call;
        person_time_ = person;
    }
    static constexpr std::chrono::milliseconds default_call_time{25000};
    static constexpr std::chrono::milliseconds default_person_time{120000};

private:
    enum class Step { Waiting, Creating, Binding, Bound };
    struct Binding {
        unsigned id = 0;
        std::string shortcut;
        KeyCombo combo;
        std::string trigger;
        ShortcutHandler handler;
        ShortcutSettled settled;
        Step step = Step::Waiting;
        std::string session;  // the session's object path, once opened
        bool let_go = false;  // let go while the desktop was still answering
        bool down = false;
        // The request in flight: its number, path, Response subscription and timer.
        unsigned serial = 0;
        std::string request;
        guint response = 0;
        guint timer = 0;
    };
    struct CallContext;

    Binding* find(unsigned id);
    void ask_interface();
    void on_interface(GVariant* reply, GError* error);
    void create_session(Binding& binding);
    void bind_in_session(Binding& binding);
    void send_request(Binding& binding, const char* method, GVariant* parameters, const std::string& token);
    void subscribe_response(Binding& binding);
    void on_method_reply(unsigned id, unsigned serial, GVariant* reply, GError* error);
    void on_response(unsigned id, unsigned serial, guint32 code, GVariant* results);
    void on_timeout(unsigned id, unsigned serial);
    void stop_request(Binding& binding);
    // Ends a binding that will not be held: closes what the desktop opened,
    // forgets it, and tells the caller why unless it was let go.
    void give_up(unsigned id, const std::string& reason);
    void forget(unsigned id);
    void close_session(const std::string& session);
    std::string next_token();
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer self);
    void on_key(bool pressed, const std::string& session, const std::string& id);

    GDBusConnection* bus_ = nullptr;
    GCancellable* cancellable_ = nullptr;  // cancelled when this goes: late replies touch nothing
    std::optional<std::string> unusable_;  // why the portal cannot bind shortcuts, once known
    bool interface_seen_ = false;
    bool asking_interface_ = false;
    guint activated_ = 0;
    guint deactivated_ = 0;
    unsigned tokens_ = 0;
    unsigned ids_ = 0;
    std::chrono::milliseconds call_time_ = default_call_time;
    std::chrono::milliseconds person_time_ = default_person_time;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace ruvo::platform::gtk
