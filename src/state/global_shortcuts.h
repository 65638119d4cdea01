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

// Registers the four effective strings, records shortcut_ok, and sets (or
// clears) each capture item's tray accelerator. Callers make sure none of the
// program's shortcuts is registered. Main thread.
void register_all_shortcuts(App& app);

// Lets every shortcut of the program go. shortcut_ok and the tray stay as they are.
void unregister_all_shortcuts(App& app);

// A key-down starts a capture of the slot's kind; a key-up does nothing.
void on_global_shortcut(App& app, CaptureMode slot, platform::KeyState state);

// Stores a slot's new string (none: back to its default) and saves, under the
// store lock. Refuses a string another slot already uses. A save error is
// returned and shown as the window's notice (broadcast); the new value stays
// in memory. The caller holds no lock.
Status store_shortcut(App& app, CaptureMode slot, std::optional<std::string> value);

}  // namespace ruvo
