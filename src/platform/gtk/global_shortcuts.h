#pragma once
// The desktop's global-shortcut facility, one backend per kind of session:
// key grabs on an X11 desktop (x11/), the desktop portal's GlobalShortcuts on
// a Wayland one (wayland/), a null one where the desktop gives none. Each
// backend reads the program's shortcut strings itself and refuses what it
// cannot hold, so a refusal shows as a shortcut that does not work. Main
// thread only.
#include <string>
#include <utility>

#include "platform/platform.h"

namespace ruvo::platform::gtk {

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Refuses a string already registered (or another spelling of the same
    // keys), one that cannot be read, and keys the desktop will not give.
    virtual Status add(const std::string& shortcut, ShortcutHandler handler) = 0;
    // Registers and says how it came out. By default add(), whose refusal
    // means the keys are taken. A facility whose desktop answers later
    // returns Pending at once and calls `settled` on the main thread when
    // the answer is there, unless the shortcut was let go before.
    virtual ShortcutRegistration bind(const std::string& shortcut, ShortcutHandler handler, ShortcutSettled settled) {
        (void)settled;
        Status added = add(shortcut, std::move(handler));
        if (added) return {ShortcutStatus::Registered, {}};
        return {ShortcutStatus::Taken, added.error()};
    }
    virtual Status remove(const std::string& shortcut) = 0;
    virtual Status remove_all() = 0;
    // Reports every key press on the desktop to the watcher (an empty one stops).
    virtual Status watch(KeyPressWatcher watcher) = 0;
};

}  // namespace ruvo::platform::gtk
