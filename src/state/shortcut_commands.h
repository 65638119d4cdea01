#pragma once
// The commands of the main window's shortcut panel. While a change is in
// progress none of the program's shortcuts is registered, so key presses reach
// the page.
#include <string>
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
// set_shortcut on a desktop that does not give the program the keys: where
// the user can get a key all the same.
std::string not_offered_text(CaptureMode action);
// The page event that carries a problem with a key the page never saw.
inline constexpr std::string_view SHORTCUT_PROBLEM = "shortcut-problem";

// The shortcut string of a key press: held modifiers in the order Control, Alt,
// Shift, Super, then the code.
std::string shortcut_from_pressed(const Pressed& pressed);

Status begin_shortcut_change(App& app);
Status end_shortcut_change(App& app);
Status set_shortcut(App& app, CaptureMode action, const Pressed& pressed);
Status reset_shortcut(App& app, CaptureMode action);

// A key press anywhere on the desktop while a change is in progress. When
// another application holds it, the press never reaches the page, so the page
// is told here, with the text it would have got from set_shortcut.
void on_press_during_change(App& app, const std::string& shortcut);

}  // namespace ruvo
