#pragma once
// The tray icon and its menu, through Ayatana AppIndicator (the StatusNotifier
// protocol). Main thread only.
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/gtk/desktop.h"
#include "platform/platform.h"

typedef struct _AppIndicator AppIndicator;

namespace ruvo::platform::gtk {

class TrayIcon {
public:
    TrayIcon() = default;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Once per run; icon_png is written where the tray host can read it.
    // `desktop` (outliving the tray; may be null) names the XEmbed tray window
    // where the desktop has one.
    Status build(const TraySpec& spec, TrayMenuHandler handler, std::span<const unsigned char> icon_png,
                 Desktop* desktop = nullptr);
    Status set_accelerator(const std::string& item_id, const std::optional<std::string>& shortcut);
    // A new label: every host redraws an item whose label changed.
    Status set_text(const std::string& item_id, const std::string& text);

    // For tests: the menu item of an id (null when there is none).
    GtkMenuItem* item(const std::string& item_id) const;
    GtkMenu* menu() const { return menu_; }

private:
    static void on_activate(GtkMenuItem* item, gpointer self);

    AppIndicator* indicator_ = nullptr;
    GtkMenu* menu_ = nullptr;
    // The capture items' key equivalents live in an accelerator group, which is
    // where the exported menu reads them for the tray host (a label alone is
    // only drawn in our own copy of the menu).
    GtkAccelGroup* accels_ = nullptr;
    struct Accel {
        guint key = 0;
        GdkModifierType mods = static_cast<GdkModifierType>(0);
    };
    std::map<std::string, Accel> current_accels_;
    std::map<std::string, GtkMenuItem*> items_;
    TrayMenuHandler handler_;
};

}  // namespace ruvo::platform::gtk
