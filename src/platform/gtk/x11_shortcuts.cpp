/*
 * Registers global shortcuts as X key grabs on the root window and passes the matching key events
 * to their handlers. The first add looks up the display, reads which modifier bits Alt, Super and
 * Num Lock sit on, and installs a root-window filter. Each shortcut is grabbed four times so it
 * fires whatever the Caps Lock and Num Lock state. grabs_ is shared between add and remove, which
 * change the grabs, and on_key, which matches incoming presses and releases against them.
 */
#include "platform/gtk/x11_shortcuts.h"

#include "platform/gtk/x11_includes.h"

#include <algorithm>

namespace ruvo::platform::gtk {

namespace {

// Which ModN bit a key (Alt_L, Super_L, Num_Lock) is mapped to; 0 when none.
unsigned modifier_of(Display* display, KeySym keysym) {
    // A keysym with no key on this keyboard maps to keycode 0, which no modifier row holds.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    // The map has 8 rows (Shift, Lock, Control, Mod1 to Mod5), each max_keypermod keycodes wide.
    // The first row holding the key gives its bit: a key found in row 3 gives 1 << 3, which is
    // Mod1Mask.
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == code) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

X11Shortcuts::~X11Shortcuts() {
    if (root_ != nullptr) gdk_window_remove_filter(root_, &X11Shortcuts::filter, this);
}

// Only the first call does any work: later calls see display_ set and return at once, so the masks
// are read and the filter installed once.
Status X11Shortcuts::ensure_display() {
    if (display_ != nullptr) return {};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail("global shortcuts need an X11 display");
    display_ = display;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    masks_.alt = modifier_of(x, XK_Alt_L);
    // Where the key is bound to no modifier, the conventional bits are used instead: Mod1 for Alt,
    // Mod4 for Super, Mod2 for Num Lock.
    if (masks_.alt == 0) masks_.alt = Mod1Mask;
    masks_.super = modifier_of(x, XK_Super_L);
    if (masks_.super == 0) masks_.super = Mod4Mask;
    masks_.num_lock = modifier_of(x, XK_Num_Lock);
    if (masks_.num_lock == 0) masks_.num_lock = Mod2Mask;
    root_ = gdk_get_default_root_window();
    // The filter is registered with this as its data; the destructor removes it with the same
    // pointer.
    gdk_window_add_filter(root_, &X11Shortcuts::filter, this);
    return {};
}

Status X11Shortcuts::add(const std::string& shortcut, ShortcutHandler handler) {
    // Parsing comes first, so a string that cannot be read is refused even where no X11 display is
    // open.
    auto combo = parse_shortcut(shortcut);
    if (!combo) return fail(combo.error());
    if (auto ready = ensure_display(); !ready) return ready;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);

    Grab grab;
    grab.shortcut = shortcut;
    grab.keycode = XKeysymToKeycode(x, combo->keysym);
    if (grab.keycode == 0) return fail("the keyboard has no key for the shortcut " + shortcut);
    if (combo->control) grab.modifiers |= ControlMask;
    if (combo->shift) grab.modifiers |= ShiftMask;
    if (combo->alt) grab.modifiers |= masks_.alt;
    if (combo->super) grab.modifiers |= masks_.super;
    grab.handler = std::move(handler);

    // The duplicate checks run before any grab is made, so a refused shortcut leaves the grab
    // already held untouched.
    for (const Grab& held : grabs_) {
        if (held.shortcut == shortcut) return fail("the shortcut " + shortcut + " is already registered");
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) {
            return fail("the shortcut " + shortcut + " is already registered as " + held.shortcut);
        }
    }

    const Window root = GDK_WINDOW_XID(root_);
    gdk_x11_display_error_trap_push(display_);
    // With Control (4) and Num Lock on Mod2 (16), the four grabs are for 4, 6 (Caps Lock), 20 and
    // 22, so the shortcut fires whatever lock keys are on.
    for (const unsigned locks : {0u, unsigned(LockMask), masks_.num_lock, LockMask | masks_.num_lock}) {
        XGrabKey(x, grab.keycode, grab.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    // Popping the trap waits for the server's answer and returns the error code from the grabs, 0
    // when all succeeded.
    const gint error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) {
        // Some of the four grabs may have succeeded. ungrab releases all of them so that a refused
        // shortcut holds no keys.
        ungrab(grab);
        if (error == BadAccess) return fail("the shortcut " + shortcut + " is taken: another program has grabbed those keys");
        char text[160];
        XGetErrorText(x, error, text, sizeof text);
        return fail("could not grab the shortcut " + shortcut + ": " + text);
    }
    grabs_.push_back(std::move(grab));
    return {};
}

// Errors are trapped and dropped, so failing to release one lock variant is not reported and does
// not stop the release of the others.
void X11Shortcuts::ungrab(const Grab& grab) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = GDK_WINDOW_XID(root_);
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : {0u, unsigned(LockMask), masks_.num_lock, LockMask | masks_.num_lock}) {
        XUngrabKey(x, grab.keycode, grab.modifiers | locks, root);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
}

Status X11Shortcuts::remove(const std::string& shortcut) {
    const auto found =
        std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& grab) { return grab.shortcut == shortcut; });
    if (found == grabs_.end()) return fail("the shortcut " + shortcut + " is not registered");
    ungrab(*found);
    // The grab is erased only after ungrab, which still reads its keycode and modifiers.
    grabs_.erase(found);
    return {};
}

Status X11Shortcuts::remove_all() {
    for (const Grab& grab : grabs_) ungrab(grab);
    grabs_.clear();
    return {};
}

// GDK passes back the pointer given to gdk_window_add_filter, which leads to the object that holds
// the grabs.
GdkFilterReturn X11Shortcuts::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<X11Shortcuts*>(self)->on_key(xevent);
}

GdkFilterReturn X11Shortcuts::on_key(void* xevent) {
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    // Lock bits are dropped so the state can be compared with the grab's own modifiers.
    // Control+Shift pressed with Num Lock on Mod2 gives 4|1|16, which becomes 5.
    const unsigned modifiers = key.state & relevant & ~(LockMask | masks_.num_lock);

    for (Grab& grab : grabs_) {
        if (grab.keycode != static_cast<int>(key.keycode)) continue;
        // A press must carry exactly the grab's modifiers. A press of the same key with other
        // modifiers falls through to the next grab and, if none matches, on to GDK.
        if (event->type == KeyPress && grab.modifiers == modifiers) {
            grab.down = true;
            // A copy: the handler may unregister this very shortcut.
            ShortcutHandler handler = grab.handler;
            if (handler) handler(KeyState::Pressed);
            // Returning right after the handler keeps the loop from touching grabs_, which the
            // handler may have changed. GDK_FILTER_REMOVE keeps GDK from handling the key as well.
            return GDK_FILTER_REMOVE;
        }
        // The modifiers may be let go before the key: a release belongs to the
        // grab whose press was seen.
        if (event->type == KeyRelease && grab.down) {
            grab.down = false;
            ShortcutHandler handler = grab.handler;
            if (handler) handler(KeyState::Released);
            return GDK_FILTER_REMOVE;
        }
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace ruvo::platform::gtk
