#include "platform/x11/x11_shortcuts.h"

#include "platform/x11/x11_includes.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ruvo::platform::gtk {

namespace {

std::string key_name(const char* name) { return std::string(name, strnlen(name, XkbKeyNameLength)); }

// The ModN bit of the first of Mod1 … Mod5 that holds a key typing one of the
// keysyms; 0 when none does.
unsigned modifier_holding(Display* display, const XModifierKeymap* map, std::initializer_list<KeySym> keysyms) {
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
            if (code == 0) continue;
            for (unsigned level = 0; level < 2; ++level) {
                const KeySym typed = XkbKeycodeToKeysym(display, code, 0, level);
                if (std::find(keysyms.begin(), keysyms.end(), typed) != keysyms.end()) return 1u << modifier;
            }
        }
    }
    return 0;
}

}  // namespace

X11Shortcuts::~X11Shortcuts() {
    if (root_ != nullptr) gdk_window_remove_filter(root_, &X11Shortcuts::filter, this);
    if (keymap_ != nullptr && keys_changed_ != 0) g_signal_handler_disconnect(keymap_, keys_changed_);
    if (raw_filter_added_) gdk_window_remove_filter(nullptr, &X11Shortcuts::raw_filter, this);
    if (display_ != nullptr) gdk_window_remove_filter(nullptr, &X11Shortcuts::look_ahead_filter, this);
}

Status X11Shortcuts::ensure_display() {
    if (display_ != nullptr) return {};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail("global shortcuts need an X11 display");
    display_ = display;
    read_keymap();
    root_ = gdk_get_default_root_window();
    // GDK reads focus changes through XInput2, when the server has it.
    int xi_event = 0, xi_error = 0;
    if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(display_), "XInputExtension", &xi_opcode_, &xi_event, &xi_error)) {
        xi_opcode_ = 0;
    }
    gdk_window_add_filter(root_, &X11Shortcuts::filter, this);
    gdk_window_add_filter(nullptr, &X11Shortcuts::look_ahead_filter, this);
    // GDK reads the server's keymap notices (XKB's new-keyboard and map
    // notices, the core MappingNotify) and reports them here.
    keymap_ = gdk_keymap_get_for_display(display_);
    keys_changed_ = g_signal_connect(keymap_, "keys-changed", G_CALLBACK(&X11Shortcuts::on_keys_changed), this);
    return {};
}

void X11Shortcuts::read_keymap() {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    keycodes_.clear();
    key_names_.clear();
    modifier_keys_.clear();
    if (XkbDescPtr xkb = XkbGetMap(x, 0, XkbUseCoreKbd); xkb != nullptr) {
        if (XkbGetNames(x, XkbKeyNamesMask | XkbKeyAliasesMask, xkb) == Success && xkb->names != nullptr) {
            for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
                const std::string name = key_name(xkb->names->keys[code].name);
                if (name.empty()) continue;
                keycodes_.emplace(name, code);  // the lowest keycode of a name wins
                key_names_.emplace(code, name);
            }
            for (int i = 0; i < xkb->names->num_key_aliases; ++i) {
                const XkbKeyAliasRec& alias = xkb->names->key_aliases[i];
                const auto real = keycodes_.find(key_name(alias.real));
                if (real == keycodes_.end()) continue;
                keycodes_.emplace(key_name(alias.alias), real->second);
                key_names_.emplace(real->second, key_name(alias.alias));
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    XModifierKeymap* map = XGetModifierMapping(x);
    masks_.alt = modifier_holding(x, map, {XK_Alt_L, XK_Alt_R});
    masks_.super = modifier_holding(x, map, {XK_Super_L, XK_Super_R});
    masks_.num_lock = modifier_holding(x, map, {XK_Num_Lock});
    for (int modifier = ShiftMapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
            if (code != 0) modifier_keys_.emplace(code, 1u << modifier);
        }
    }
    XFreeModifiermap(map);
}

Status X11Shortcuts::place(Grab& grab) const {
    const auto code = keycodes_.find(grab.combo.key.xkb_name);
    if (code == keycodes_.end()) return fail("the keyboard has no key for the shortcut " + grab.shortcut);
    if (grab.combo.alt && masks_.alt == 0) return fail("the keyboard has no Alt modifier for " + grab.shortcut);
    if (grab.combo.super && masks_.super == 0) return fail("the keyboard has no Super modifier for " + grab.shortcut);
    grab.keycode = code->second;
    grab.modifiers = 0;
    if (grab.combo.control) grab.modifiers |= ControlMask;
    if (grab.combo.shift) grab.modifiers |= ShiftMask;
    if (grab.combo.alt) grab.modifiers |= masks_.alt;
    if (grab.combo.super) grab.modifiers |= masks_.super;
    return {};
}

Status X11Shortcuts::add(const std::string& shortcut, ShortcutHandler handler) {
    auto combo = parse_shortcut(shortcut);
    if (!combo) return fail(combo.error());
    if (auto ready = ensure_display(); !ready) return ready;

    Grab grab;
    grab.shortcut = shortcut;
    grab.combo = *combo;
    for (const Grab& held : grabs_) {
        if (held.shortcut == shortcut) return fail("the shortcut " + shortcut + " is already registered");
        if (held.combo == grab.combo) {
            return fail("the shortcut " + shortcut + " is already registered as " + held.shortcut);
        }
    }
    if (auto placed = place(grab); !placed) return placed;
    if (const int error = grab_keys(grab); error != 0) {
        if (error == BadAccess) return fail("the shortcut " + shortcut + " is taken: another program has grabbed those keys");
        char text[160];
        XGetErrorText(GDK_DISPLAY_XDISPLAY(display_), error, text, sizeof text);
        return fail("could not grab the shortcut " + shortcut + ": " + text);
    }
    grab.handler = std::move(handler);
    grabs_.push_back(std::move(grab));
    return {};
}

int X11Shortcuts::grab_keys(const Grab& grab) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = GDK_WINDOW_XID(root_);
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : {0u, unsigned(LockMask), masks_.num_lock, LockMask | masks_.num_lock}) {
        XGrabKey(x, grab.keycode, grab.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    const gint error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) ungrab(grab);
    return error;
}

void X11Shortcuts::ungrab(const Grab& grab) { ungrab(grab, masks_.num_lock); }

void X11Shortcuts::ungrab(const Grab& grab, unsigned num_lock) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = GDK_WINDOW_XID(root_);
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : {0u, unsigned(LockMask), num_lock, LockMask | num_lock}) {
        XUngrabKey(x, grab.keycode, grab.modifiers | locks, root);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
}

void X11Shortcuts::follow_keymap() {
    // The server also reports a new keymap when presses start coming from
    // another keyboard (a second one, or XTest), most often with the same map.
    // Between letting go of a grab and grabbing again, a press of the shortcut
    // goes to the focused window instead, so only grabs whose keys moved are
    // renewed: let go with the old keycode and Num Lock bit, grab by the new.
    const unsigned old_num_lock = masks_.num_lock;
    read_keymap();
    for (Grab& grab : grabs_) {
        Grab moved = grab;
        const bool placed = place(moved).ok();
        if (placed && grab.keycode != 0 && moved.keycode == grab.keycode && moved.modifiers == grab.modifiers &&
            masks_.num_lock == old_num_lock) {
            continue;
        }
        if (grab.keycode != 0) ungrab(grab, old_num_lock);
        grab.down = false;
        grab.keycode = placed ? moved.keycode : 0;
        grab.modifiers = moved.modifiers;
        if (placed && grab_keys(grab) != 0) grab.keycode = 0;
    }
}

Status X11Shortcuts::remove(const std::string& shortcut) {
    const auto found =
        std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& grab) { return grab.shortcut == shortcut; });
    if (found == grabs_.end()) return fail("the shortcut " + shortcut + " is not registered");
    if (found->keycode != 0) ungrab(*found);
    grabs_.erase(found);
    return {};
}

Status X11Shortcuts::remove_all() {
    for (const Grab& grab : grabs_) {
        if (grab.keycode != 0) ungrab(grab);
    }
    grabs_.clear();
    return {};
}

Status X11Shortcuts::watch(KeyPressWatcher watcher) {
    if (auto ready = ensure_display(); !ready) return ready;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    if (xi_opcode_ == 0) {
        int event = 0, error = 0;
        if (!XQueryExtension(x, "XInputExtension", &xi_opcode_, &event, &error)) {
            xi_opcode_ = 0;
            return fail("the X server has no XInput extension to watch key presses");
        }
    }
    if (!raw_filter_added_) {
        // Raw events belong to no window: only a filter for every event sees them.
        gdk_window_add_filter(nullptr, &X11Shortcuts::raw_filter, this);
        raw_filter_added_ = true;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (watcher) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    gdk_x11_display_error_trap_push(display_);
    XISelectEvents(x, GDK_WINDOW_XID(root_), &mask, 1);
    if (const gint error = gdk_x11_display_error_trap_pop(display_); error != 0) {
        return fail("could not watch key presses (X error " + std::to_string(error) + ")");
    }
    held_modifier_keys_.clear();
    watcher_ = std::move(watcher);
    return {};
}

std::optional<std::string> X11Shortcuts::code_of(int keycode) const {
    const auto [first, last] = key_names_.equal_range(keycode);
    for (auto name = first; name != last; ++name) {
        if (auto code = code_for_xkb_name(name->second)) return code;
    }
    return std::nullopt;
}

GdkFilterReturn X11Shortcuts::raw_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<X11Shortcuts*>(self)->on_raw_key(xevent);
}

GdkFilterReturn X11Shortcuts::on_raw_key(void* xevent) {
    // GDK has fetched a generic event's data before it runs the filters.
    XGenericEventCookie& cookie = static_cast<XEvent*>(xevent)->xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xi_opcode_ || cookie.data == nullptr) {
        return GDK_FILTER_CONTINUE;
    }
    if (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease) return GDK_FILTER_CONTINUE;
    const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
    const bool pressed = cookie.evtype == XI_RawKeyPress;
    if (modifier_keys_.count(raw.detail) != 0) {
        if (pressed) held_modifier_keys_.insert(raw.detail);
        else held_modifier_keys_.erase(raw.detail);
        return GDK_FILTER_CONTINUE;
    }
    if (!pressed || !watcher_ || (raw.flags & XIKeyRepeat) != 0) return GDK_FILTER_CONTINUE;
    const auto code = code_of(raw.detail);
    if (!code) return GDK_FILTER_CONTINUE;

    unsigned held = 0;
    for (const int key : held_modifier_keys_) held |= modifier_keys_.at(key);
    std::string shortcut;
    if ((held & ControlMask) != 0) shortcut += "Control+";
    if (masks_.alt != 0 && (held & masks_.alt) != 0) shortcut += "Alt+";
    if ((held & ShiftMask) != 0) shortcut += "Shift+";
    if (masks_.super != 0 && (held & masks_.super) != 0) shortcut += "Super+";
    shortcut += *code;
    KeyPressWatcher watcher = watcher_;  // a copy: the watcher may stop watching
    watcher(shortcut);
    return GDK_FILTER_CONTINUE;
}

void X11Shortcuts::on_keys_changed(GdkKeymap*, gpointer self) { static_cast<X11Shortcuts*>(self)->follow_keymap(); }

GdkFilterReturn X11Shortcuts::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<X11Shortcuts*>(self)->on_key(xevent);
}

X11Shortcuts::Grab* X11Shortcuts::grab_of(const void* xevent) {
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    if (event.type != KeyPress && event.type != KeyRelease) return nullptr;
    const XKeyEvent& key = event.xkey;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    const unsigned modifiers = key.state & relevant & ~(LockMask | masks_.num_lock);
    for (Grab& grab : grabs_) {
        if (grab.keycode == 0 || grab.keycode != static_cast<int>(key.keycode)) continue;
        if (event.type == KeyPress && grab.modifiers == modifiers) return &grab;
        // The modifiers may be let go before the key: a release belongs to the
        // grab whose press was seen.
        if (event.type == KeyRelease && grab.down) return &grab;
    }
    return nullptr;
}

GdkFilterReturn X11Shortcuts::on_key(void* xevent) {
    Grab* grab = grab_of(xevent);
    if (grab == nullptr) return GDK_FILTER_CONTINUE;
    const bool pressed = static_cast<const XEvent*>(xevent)->type == KeyPress;
    grab->down = pressed;
    if (pressed) {
        const XKeyEvent& key = static_cast<const XEvent*>(xevent)->xkey;
        last_press_ = PressStamp{key.serial, key.time};
    }
    // A copy: the handler may unregister this very shortcut.
    ShortcutHandler handler = grab->handler;
    if (handler) handler(pressed ? KeyState::Pressed : KeyState::Released);
    return GDK_FILTER_REMOVE;
}

// GDK turns one X event into a GDK event per turn of the main loop and lets
// GTK handle it before it reads the next. While one of our windows has the
// keyboard, a shortcut's key press comes behind the modifier keys and focus
// changes that window receives, and each of those costs GTK and the web view
// a turn. So every event GDK reads first looks for grabbed keys among the
// events that have already arrived, and handles them at once, in their order.
//
// The server also tells the focused window that it lost the keyboard to the
// grab when a grabbed key goes down, and gives it back when the key comes up.
// For our own shortcut that would only make GTK and the web view show the
// window inactive and active again, restyle and repaint the page and tell the
// accessibility bus, all while the screenshot tool is starting: so our window
// keeps the focus through the grab of our own key (GTK takes the return of the
// focus that follows as no change).
GdkFilterReturn X11Shortcuts::look_ahead_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto& shortcuts = *static_cast<X11Shortcuts*>(self);
    const int type = static_cast<const XEvent*>(xevent)->type;
    // A key event itself comes to the root window's filter next: nothing may
    // overtake it.
    if (type == KeyPress || type == KeyRelease) return GDK_FILTER_CONTINUE;
    shortcuts.look_ahead();
    return shortcuts.focus_lent_to_own_grab(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

bool X11Shortcuts::focus_lent_to_own_grab(const void* xevent) const {
    // GDK reads the focus through XInput2, whose events carry the server's time:
    // the change that a grab's start sends has the time of the key press that
    // started it (and the serial), which tells it from any later grab's.
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    if (!last_press_ || event.type != GenericEvent || xi_opcode_ == 0 || event.xcookie.extension != xi_opcode_ ||
        event.xcookie.evtype != XI_FocusOut || event.xcookie.data == nullptr) {
        return false;
    }
    const auto& focus = *static_cast<const XIFocusOutEvent*>(event.xcookie.data);
    if (focus.mode != XINotifyGrab && focus.mode != XINotifyPassiveGrab) return false;
    return focus.serial == last_press_->serial && focus.time == last_press_->time;
}

void X11Shortcuts::look_ahead() {
    if (grabs_.empty()) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    // Reads what the server has sent so far, without waiting.
    if (XEventsQueued(x, QueuedAfterReading) == 0) return;
    // The first grabbed key among them, again and again. A keymap change queued
    // before a key does not matter: the server matched the key against the
    // grabs we held when it was pressed, and those are still the ones here
    // until GDK reaches the change.
    auto takes = [](Display*, XEvent* event, XPointer self) -> int {
        return reinterpret_cast<X11Shortcuts*>(self)->grab_of(event) != nullptr;
    };
    XEvent event;
    while (XCheckIfEvent(x, &event, takes, reinterpret_cast<XPointer>(this))) on_key(&event);
}

}  // namespace ruvo::platform::gtk
