#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface, for
// sessions where the program cannot grab keys itself (Wayland). Each shortcut
// is bound in a portal session of its own, since a session binds only once:
// letting a shortcut go closes its session. A shortcut counts as held only when
// the desktop bound it with the trigger asked for; a refusal, another trigger,
// a cancelled dialog, or a portal without the interface fail the add the way a
// refused key grab does. Main thread only.
#include <gio/gio.h>

#include <chrono>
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

    Status add(const std::string& shortcut, ShortcutHandler handler) override;
    Status remove(const std::string& shortcut) override;
    Status remove_all() override;
    // The portal tells a program only of its own shortcuts: there is no way to
    // see other key presses, so this fails.
    Status watch(KeyPressWatcher watcher) override;

    // How long a portal request may take before it counts as failed. A desktop
    // may show a dialog for a binding, so this is long enough for a person.
    void set_answer_time(std::chrono::milliseconds time) { answer_time_ = time; }

private:
    struct Binding {
        std::string shortcut;
        KeyCombo combo;
        std::string session;  // the session's object path
        ShortcutHandler handler;
        bool down = false;
    };

    Status check_interface();
    // Calls a method that answers through a Request object and waits for its
    // Response; gives the results of a successful one.
    Result<GVariant*> request(const char* method, GVariant* parameters, const std::string& token);
    std::string next_token();
    void close_session(const std::string& session);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer self);
    void on_key(bool pressed, const std::string& session, const std::string& id);

    GDBusConnection* bus_ = nullptr;
    std::optional<std::string> unusable_;  // why the portal cannot bind shortcuts, once known
    bool interface_seen_ = false;
    guint activated_ = 0;
    guint deactivated_ = 0;
    unsigned tokens_ = 0;
    std::chrono::milliseconds answer_time_{60000};
    std::vector<Binding> bindings_;
};

}  // namespace ruvo::platform::gtk
