#pragma once
// The commands of the main window's shortcut panel. While a change is in
// progress none of the program's shortcuts is registered, so key presses reach
// the page.
#include <string_view>

#include "app/app.h"
#include "capture/capture_mode.h"
#include "state/pressed.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view KEY_NOT_USABLE = "That key cannot be used in a shortcut.";
inline constexpr std::string_view HOLD_A_MODIFIER =
    "Hold Ctrl, Alt or Super while pressing the key, so the shortcut cannot go off while you type.";
inline constexpr std::string_view HELD_ELSEWHERE = "Another app is already using that shortcut. Try a different one.";

// The shortcut string of a key press: held modifiers in the order Control, Alt,
// Shift, Super, then the code.
std::string shortcut_from_pressed(const Pressed& pressed);

Status begin_shortcut_change(App& app);
Status end_shortcut_change(App& app);
Status set_shortcut(App& app, CaptureMode action, const Pressed& pressed);
Status reset_shortcut(App& app, CaptureMode action);

}  // namespace ruvo
