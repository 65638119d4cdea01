#include "platform/x11/x11_key_labels.h"

#include "platform/x11/x11_includes.h"

#include <cstring>

#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {

namespace {

// The key-code names whose label the layout decides: letters, digits, punctuation.
std::vector<std::string> printing_codes() {
    std::vector<std::string> codes;
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) codes.push_back(std::string("Digit") + c);
    for (const char* name : {"Minus", "Equal", "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote",
                             "Backquote", "BracketLeft", "BracketRight"})
        codes.emplace_back(name);
    return codes;
}

// A dead key prints its accent on the key cap; the keysym itself has no character.
gunichar dead_key_character(KeySym keysym) {
    switch (keysym) {
        case XK_dead_grave: return U'`';
        case XK_dead_acute: return U'\u00b4';
        case XK_dead_circumflex: return U'^';
        case XK_dead_tilde: return U'~';
        case XK_dead_diaeresis: return U'\u00a8';
        case XK_dead_cedilla: return U'\u00b8';
        case XK_dead_abovering: return U'\u00b0';
        default: return 0;
    }
}

std::optional<std::string> character_of(KeySym keysym) {
    if (keysym == NoSymbol) return std::nullopt;
    gunichar c = gdk_keyval_to_unicode(static_cast<guint>(keysym));
    if (c == 0) c = dead_key_character(keysym);
    if (c == 0 || g_unichar_iscntrl(c) || g_unichar_isspace(c)) return std::nullopt;
    c = g_unichar_toupper(c);
    char utf8[8] = {};
    const int n = g_unichar_to_utf8(c, utf8);
    return std::string(utf8, static_cast<std::size_t>(n));
}

}  // namespace

X11KeyLabels::X11KeyLabels(GdkDisplay* display) : display_(display) {
    read();
    keymap_ = gdk_keymap_get_for_display(display_);
    keys_changed_ = g_signal_connect(keymap_, "keys-changed", G_CALLBACK(&X11KeyLabels::on_keys_changed), this);
}

X11KeyLabels::~X11KeyLabels() {
    if (keymap_ != nullptr && keys_changed_ != 0) g_signal_handler_disconnect(keymap_, keys_changed_);
}

std::optional<std::string> X11KeyLabels::printed(const std::string& code) const {
    std::lock_guard lock(mu_);
    const auto found = printed_.find(code);
    if (found == printed_.end()) return std::nullopt;
    return found->second;
}

void X11KeyLabels::on_change(std::function<void()> handler) { handler_ = std::move(handler); }

void X11KeyLabels::on_keys_changed(GdkKeymap*, gpointer self) {
    auto* labels = static_cast<X11KeyLabels*>(self);
    labels->read();
    if (labels->handler_) labels->handler_();
}

void X11KeyLabels::read() {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    std::map<std::string, std::string> printed;
    XkbStateRec state{};
    const int group = XkbGetState(x, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    if (XkbDescPtr xkb = XkbGetMap(x, 0, XkbUseCoreKbd); xkb != nullptr) {
        if (XkbGetNames(x, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr) {
            // The physical keys by their XKB names ("AD01"); the lowest keycode of a name wins.
            std::map<std::string, int> keycodes;
            for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
                const char* name = xkb->names->keys[code].name;
                const std::string key(name, strnlen(name, XkbKeyNameLength));
                if (!key.empty()) keycodes.emplace(key, code);
            }
            for (const std::string& code : printing_codes()) {
                const auto key = physical_key(code);
                if (!key) continue;
                const auto keycode = keycodes.find(std::string(key->xkb_name));
                if (keycode == keycodes.end()) continue;
                const KeySym keysym = XkbKeycodeToKeysym(x, static_cast<KeyCode>(keycode->second), group, 0);
                if (auto character = character_of(keysym)) printed.emplace(code, std::move(*character));
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    std::lock_guard lock(mu_);
    printed_ = std::move(printed);
}

}  // namespace ruvo::platform::gtk
