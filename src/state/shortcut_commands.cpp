#include "state/shortcut_commands.h"

#include <algorithm>
#include <vector>

#include "state/broadcast.h"
#include "state/global_shortcuts.h"
#include "state/shortcuts.h"
#include "support/json_writer.h"

namespace ruvo {
namespace {

using platform::ShortcutStatus;

// What the facility says of the string now: register it, then let it go.
// Only a trial that succeeded (or waits for the desktop's answer, which then
// never comes) is let go: when it failed because the program itself holds
// that string, letting it go would silently drop a live shortcut. A pending
// trial counts as not refused: the registration that follows shows the
// desktop's answer when it comes.
ShortcutStatus trial_register(App& app, const std::string& candidate) {
    platform::ShortcutRegistration registered;
    app.shell.call([&] {
        registered = app.shell.register_shortcut(
            candidate, [&app](platform::KeyState key) { on_global_shortcut(app, CaptureMode::Area, key); });
        if (registered.ok() || registered.status == ShortcutStatus::Pending)
            (void)app.shell.unregister_shortcut(candidate);
    });
    return registered.status;
}

// While a change is in progress the page listens, and presses that another
// application holds must be reported from here.
void watch_presses(App& app) {
    (void)app.shell.watch_key_presses([&app](const std::string& shortcut) { on_press_during_change(app, shortcut); });
}

// Ends a change in progress; true when there was one.
bool end_change(App& app) {
    if (!app.state->changing_shortcuts.exchange(false)) return false;
    (void)app.shell.watch_key_presses({});
    return true;
}

// Function keys and Print Screen need no Control, Alt or Super held.
bool needs_modifier(const std::string& code) { return !is_function_key(code) && code != "PrintScreen"; }

// Whether set_shortcut would go on to the trial registration with these parts.
bool usable_press(const std::vector<std::string>& parts) {
    const std::string& code = parts.back();
    if (!key_label(code)) return false;
    return !needs_modifier(code) ||
           std::any_of(parts.begin(), parts.end() - 1,
                       [](const std::string& part) { return part == "Control" || part == "Alt" || part == "Super"; });
}

}  // namespace

std::string not_offered_text(CaptureMode action) {
    return "This desktop does not let apps set that shortcut. Bind a key to \"davodo-ruvo --capture " +
           std::string(capture_mode_word(action)) + "\" in its keyboard settings instead.";
}

std::string shortcut_from_pressed(const Pressed& p) {
    std::string out;
    if (p.ctrl) out += "Control+";
    if (p.alt) out += "Alt+";
    if (p.shift) out += "Shift+";
    if (p.meta) out += "Super+";
    out += p.code;
    return out;
}

Status begin_shortcut_change(App& app) {
    if (!app.state->changing_shortcuts.exchange(true)) {
        unregister_all_shortcuts(app);
        watch_presses(app);
    }
    return {};
}

Status end_shortcut_change(App& app) {
    if (end_change(app)) register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

Status set_shortcut(App& app, CaptureMode action, const Pressed& pressed) {
    if (!key_label(pressed.code)) return fail(std::string(KEY_NOT_USABLE));
    if (needs_modifier(pressed.code) && !(pressed.ctrl || pressed.alt || pressed.meta)) {
        return fail(std::string(HOLD_A_MODIFIER));
    }

    std::string candidate = shortcut_from_pressed(pressed);
    switch (trial_register(app, candidate)) {
        case ShortcutStatus::Taken: return fail(std::string(HELD_ELSEWHERE));
        case ShortcutStatus::NotOffered: return fail(not_offered_text(action));
        case ShortcutStatus::Registered:
        case ShortcutStatus::Pending: break;
    }
    if (auto stored = store_shortcut(app, action, candidate); !stored) return stored;

    if (end_change(app)) register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

Status reset_shortcut(App& app, CaptureMode action) {
    if (auto stored = store_shortcut(app, action, std::nullopt); !stored) return stored;
    if (!end_change(app)) unregister_all_shortcuts(app);
    register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

void on_press_during_change(App& app, const std::string& shortcut) {
    if (!app.state->changing_shortcuts.load()) return;
    if (!usable_press(split_shortcut(shortcut))) return;
    // Only a press that another application holds never reaches the page;
    // anything else the page gets itself, and set_shortcut answers it.
    if (trial_register(app, shortcut) != ShortcutStatus::Taken) return;
    std::string payload;
    append_json_string(payload, HELD_ELSEWHERE);
    app.shell.emit(std::string(SHORTCUT_PROBLEM), payload);
}

}  // namespace ruvo
