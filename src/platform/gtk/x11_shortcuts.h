#pragma once
// Global shortcuts on X11: each shortcut is a key grab on the root window (once
// per Caps Lock / Num Lock state), its presses and releases read by a GDK
// filter. Main thread only.
#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "platform/gtk/shortcut_keys.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

class X11Shortcuts {
public:
    X11Shortcuts() = default;
    ~X11Shortcuts();
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    // Refuses a string already registered (or another spelling of the same
    // keys), one that cannot be read, a key the keyboard does not have, and keys
    // that another client has grabbed.
    Status add(const std::string& shortcut, ShortcutHandler handler);
    Status remove(const std::string& shortcut);
    Status remove_all();

private:
    struct Grab {
        std::string shortcut;
        int keycode = 0;
        unsigned modifiers = 0;
        ShortcutHandler handler;
        bool down = false;
    };
    struct Masks {
        unsigned alt = 0, super = 0, num_lock = 0;
    };

    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    GdkFilterReturn on_key(void* xevent);
    Status ensure_display();
    void ungrab(const Grab& grab);

    GdkDisplay* display_ = nullptr;
    GdkWindow* root_ = nullptr;
    Masks masks_;
    std::vector<Grab> grabs_;
};

}  // namespace ruvo::platform::gtk
