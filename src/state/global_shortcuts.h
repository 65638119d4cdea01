#pragma once
// The four global shortcuts: registration with the shell, the key handler, the
// tray accelerators that follow them, and storing a slot's string.
#include <optional>
#include <string>

#include "app/app.h"
#include "capture/capture_mode.h"
#include "platform/platform.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view SHORTCUT_TAKEN = "That shortcut is already used for another capture.";

// Registers the four effective strings, records shortcut_status, and labels
// the tray's capture items. Callers make sure none of the program's shortcuts
// is registered. A registration the desktop answers later stays pending; its
// answer is recorded when it comes, the tray relabelled and the window told.
// Main thread.
void register_all_shortcuts(App& app);

// Whether the slot's shortcut is registered now.
bool shortcut_registered(AppState& state, CaptureMode slot);

// The desktop's late answer for a slot whose registration was pending:
// records it, relabels the tray and sends "state-changed". Main thread.
void on_shortcut_settled(App& app, CaptureMode slot, platform::ShortcutStatus status);

// Sets each capture item's tray text: its words, then, while its shortcut is
// registered, " — " and the shortcut's label exactly as the window shows it.
// The shortcut travels in the text rather than as an accelerator: a menu host
// draws an accelerator in its own order ("Shift+Alt+S"), and not every host
// redraws one that changed. Main thread.
void label_tray_items(App& app);

// After a change of the keyboard layout: the tray's and the window's labels
// name the keys as the new layout prints them. Main thread.
void relabel_shortcuts(App& app);

// Lets every shortcut of the program go. shortcut_status and the tray stay as they are.
void unregister_all_shortcuts(App& app);

// A key-down starts a capture of the slot's kind; a key-up does nothing.
void on_global_shortcut(App& app, CaptureMode slot, platform::KeyState state);

// Stores a slot's new string (none: back to its default) and saves, under the
// store lock. Refuses a string another slot already uses. A save error is
// returned and shown as the window's notice (broadcast); the new value stays
// in memory. The caller holds no lock.
Status store_shortcut(App& app, CaptureMode slot, std::optional<std::string> value);

}  // namespace ruvo
