#pragma once
// Shortcut strings: modifier words and a key code name joined by "+", such as
// "Alt+Shift+KeyS". How a stored string is checked before use and how it is
// shown to the user.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_mode.h"
#include "state/store.h"

namespace ruvo {

// One default per slot, in capture-mode order: area, full, video, annotate.
inline constexpr std::array<std::string_view, 4> DEFAULT_SHORTCUTS = {
    "Alt+Shift+KeyS", "Alt+Shift+KeyF", "Alt+Shift+KeyV", "Alt+Shift+KeyA"};

std::string_view default_shortcut(CaptureMode slot);

// Splits at every "+", keeping empty parts ("" gives one empty part, "+" two).
std::vector<std::string> split_shortcut(std::string_view text);

// The label of a key name, or none when the key cannot end a shortcut.
std::optional<std::string> key_label(std::string_view key);

// True exactly for F1 to F24.
bool is_function_key(std::string_view key);

// The stored string of a slot (none: the slot's default).
const std::optional<std::string>& stored_shortcut(const Store& store, CaptureMode slot);
std::optional<std::string>& stored_shortcut(Store& store, CaptureMode slot);

// The string in force for a slot: the stored one when it is usable, else the default.
std::string effective_shortcut(const std::optional<std::string>& stored, CaptureMode slot);
std::string effective_shortcut(const Store& store, CaptureMode slot);

// What the current keyboard layout prints on the physical key of a key-code
// name (upper-cased), or none where the desktop cannot tell.
using PrintedKey = std::function<std::optional<std::string>(const std::string& code)>;

// Letter, digit and punctuation keys: those whose label is what the keyboard
// layout prints on them. Other keys keep their words ("F5", "Page Down").
bool is_printing_key(std::string_view key);

// The held modifiers' names in the order Ctrl, Alt, Shift, Super, then the key
// label, joined by "+": "Alt+Shift+S" for "Alt+Shift+KeyS" and for
// "Shift+Alt+KeyS". A printing key is named as `printed` tells, where it can
// (a French layout gives "Alt+Shift+Z" for "Alt+Shift+KeyW"), else by the
// table of key_label. Meant for strings that effective_shortcut returned.
std::string shortcut_label(std::string_view text, const PrintedKey& printed = {});

}  // namespace ruvo
