#include "state/shortcut_commands.h"

#include "state/broadcast.h"
#include "state/global_shortcuts.h"
#include "state/shortcuts.h"

namespace ruvo {
namespace {

// Whether the facility would take the string now: register it, then let it go.
// Only a trial that succeeded is let go: when it failed because the program
// itself holds that string, letting it go would silently drop a live shortcut.
bool trial_register(App& app, const std::string& candidate) {
    Status registered;
    app.shell.call([&] {
        registered = app.shell.register_shortcut(
            candidate, [&app](platform::KeyState key) { on_global_shortcut(app, CaptureMode::Area, key); });
        if (registered) (void)app.shell.unregister_shortcut(candidate);
    });
    return registered.ok();
}

}  // namespace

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
    if (!app.state->changing_shortcuts.exchange(true)) unregister_all_shortcuts(app);
    return {};
}

Status end_shortcut_change(App& app) {
    if (app.state->changing_shortcuts.exchange(false)) register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

Status set_shortcut(App& app, CaptureMode action, const Pressed& pressed) {
    if (!key_label(pressed.code)) return fail(std::string(KEY_NOT_USABLE));
    bool needs_modifier = !is_function_key(pressed.code) && pressed.code != "PrintScreen";
    if (needs_modifier && !(pressed.ctrl || pressed.alt || pressed.meta)) return fail(std::string(HOLD_A_MODIFIER));

    std::string candidate = shortcut_from_pressed(pressed);
    if (!trial_register(app, candidate)) return fail(std::string(HELD_ELSEWHERE));
    if (auto stored = store_shortcut(app, action, candidate); !stored) return stored;

    if (app.state->changing_shortcuts.exchange(false)) register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

Status reset_shortcut(App& app, CaptureMode action) {
    if (auto stored = store_shortcut(app, action, std::nullopt); !stored) return stored;
    if (!app.state->changing_shortcuts.exchange(false)) unregister_all_shortcuts(app);
    register_all_shortcuts(app);
    emit_state_changed(app);
    return {};
}

}  // namespace ruvo
