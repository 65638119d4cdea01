#pragma once
// Shortcut strings in the desktop portal's trigger format: the modifiers CTRL,
// ALT, SHIFT and LOGO, then the key's keysym name, joined by "+"
// ("Alt+Shift+KeyS" is "ALT+SHIFT+s"). The portal names keys by keysym, so
// the key is the one a US layout types that symbol with.
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {

// None when the key has no keysym name.
std::optional<std::string> portal_trigger(const KeyCombo& combo);

// Whether the trigger a desktop says it bound is the one asked for. Desktops
// describe triggers in their own words ("Ctrl+Alt+S", "<Control><Alt>s",
// "CTRL+ALT+s"): the same modifiers and the same key, in any order and
// letter case, count as the same.
bool same_trigger(std::string_view asked, std::string_view described);

}  // namespace ruvo::platform::gtk
