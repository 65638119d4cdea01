#pragma once
// Reading shortcut strings ("Alt+Shift+KeyS": modifier words, then the web
// key-code name of one key) into an X keysym and modifier flags. Plain C++: the
// keysym numbers are the X protocol's, which GDK key values share.
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/result.h"

namespace ruvo::platform::gtk {

struct KeyCombo {
    std::uint32_t keysym = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool operator==(const KeyCombo&) const = default;
};

// The keysym of a key-code name ("KeyS" -> XK_s, "ArrowUp" -> XK_Up), or none.
std::optional<std::uint32_t> keysym_for_code(std::string_view code);

// Modifier words are exactly Control, Alt, Shift and Super, in any order and
// possibly repeated; the last part is the key. Fails with a text naming the
// part that cannot be read.
Result<KeyCombo> parse_shortcut(std::string_view text);

}  // namespace ruvo::platform::gtk
