#include "state/global_shortcuts.h"

#include <array>

#include "capture/start_capture.h"
#include "state/broadcast.h"
#include "state/save_problem.h"
#include "state/shortcuts.h"
#include "state/store_file.h"

namespace ruvo {

void register_all_shortcuts(App& app) {
    AppState& state = *app.state;
    std::array<std::string, 4> strings;
    state.store.with([&](const Store& store) {
        for (auto mode : ALL_CAPTURE_MODES) strings[static_cast<std::size_t>(mode)] = effective_shortcut(store, mode);
    });

    for (auto mode : ALL_CAPTURE_MODES) {
        auto i = static_cast<std::size_t>(mode);
        platform::ShortcutRegistration registered;
        app.shell.call([&] {
            registered = app.shell.register_shortcut(
                strings[i], [&app, mode](platform::KeyState key) { on_global_shortcut(app, mode, key); },
                [&app, mode](const platform::ShortcutRegistration& outcome) {
                    on_shortcut_settled(app, mode, outcome.status);
                });
        });
        state.shortcut_status[i].store(registered.status);
    }

    label_tray_items(app);
}

void on_shortcut_settled(App& app, CaptureMode slot, platform::ShortcutStatus status) {
    if (status == platform::ShortcutStatus::Pending) return;
    app.state->shortcut_status[static_cast<std::size_t>(slot)].store(status);
    label_tray_items(app);
    emit_state_changed(app);
}

bool shortcut_registered(AppState& state, CaptureMode slot) {
    return state.shortcut_status[static_cast<std::size_t>(slot)].load() == platform::ShortcutStatus::Registered;
}

void label_tray_items(App& app) {
    AppState& state = *app.state;
    std::array<std::string, 4> strings;
    state.store.with([&](const Store& store) {
        for (auto mode : ALL_CAPTURE_MODES) strings[static_cast<std::size_t>(mode)] = effective_shortcut(store, mode);
    });
    const PrintedKey printed = [&app](const std::string& code) { return app.shell.printed_key(code); };
    state.tray_items.with([&](const std::optional<TrayItems>& items) {
        if (!items) return;
        for (auto mode : ALL_CAPTURE_MODES) {
            auto i = static_cast<std::size_t>(mode);
            std::string text = items->texts[i];
            if (shortcut_registered(state, mode)) text += " \u2014 " + shortcut_label(strings[i], printed);
            app.shell.call([&] { (void)app.shell.set_menu_item_text(items->ids[i], text); });
        }
    });
}

void relabel_shortcuts(App& app) {
    label_tray_items(app);
    emit_state_changed(app);
}

void unregister_all_shortcuts(App& app) {
    app.shell.call([&] { (void)app.shell.unregister_all_shortcuts(); });
}

void on_global_shortcut(App& app, CaptureMode slot, platform::KeyState state) {
    if (state == platform::KeyState::Pressed) (void)start_capture(app, slot, CaptureSource::Shortcut);
}

Status store_shortcut(App& app, CaptureMode slot, std::optional<std::string> value) {
    std::string chosen = value ? std::move(*value) : std::string(default_shortcut(slot));
    bool save_failed = false;
    Status stored = app.state->store.with([&](Store& store) -> Status {
        for (auto other : ALL_CAPTURE_MODES)
            if (other != slot && effective_shortcut(store, other) == chosen) return fail(std::string(SHORTCUT_TAKEN));
        auto& slot_value = stored_shortcut(store, slot);
        if (chosen == default_shortcut(slot))
            slot_value.reset();
        else
            slot_value = std::move(chosen);
        Status saved = save_store(store);
        save_failed = !saved;
        return saved;
    });
    if (save_failed) {
        set_save_problem(app, SETTINGS_NOT_SAVED, stored.error());
        emit_state_changed(app);
    }
    return stored;
}

}  // namespace ruvo
