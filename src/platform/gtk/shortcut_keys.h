#pragma once
// Reading shortcut strings ("Alt+Shift+KeyS": modifier words, then the web
// key-code name of one key). A key-code name means a physical key, the one at
// that place on a US keyboard, whatever the active layout types with it: it is
// read as the key's XKB name ("KeyQ" is <AD01>, the key right of Tab), which the
// X server maps to its key code. Plain C++, no X headers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace ruvo::platform::gtk {

struct PhysicalKey {
    // The XKB name of the key, at most four characters ("AD01", "FK05", "UP").
    std::string_view xkb_name;
    // The X keysym that the key types on a US layout, for menus that show a
    // key by its symbol (keysym numbers are the X protocol's, which GDK key
    // values share).
    std::uint32_t keysym = 0;

    bool operator==(const PhysicalKey&) const = default;
};

struct KeyCombo {
    PhysicalKey key;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool operator==(const KeyCombo&) const = default;
};

// The physical key of a key-code name ("KeyS" -> <AC02>, "ArrowUp" -> <UP>), or none.
std::optional<PhysicalKey> physical_key(std::string_view code);

// The key-code name of the key with that XKB name, or none when no shortcut
// can name it.
std::optional<std::string> code_for_xkb_name(std::string_view xkb_name);

// Modifier words are exactly Control, Alt, Shift and Super, in any order and
// possibly repeated; the last part is the key. Fails with a text naming the
// part that cannot be read.
Result<KeyCombo> parse_shortcut(std::string_view text);

}  // namespace ruvo::platform::gtk
