/*
 * Converts between web key-code names ("KeyS", "Digit0", "F5", "ArrowUp") and physical keys, each
 * given as an XKB key name plus the keysym that key types on a US layout. physical_key checks four
 * groups of keys in order: letters, digits, function keys, then the named list. code_for_xkb_name
 * searches the same tables in reverse, from XKB name back to code name. parse_shortcut splits a
 * '+'-joined string into modifier flags and finishes with a physical_key lookup on the last part.
 */
#include "platform/gtk/shortcut_keys.h"

#include <array>
#include <charconv>
#include <string>

namespace ruvo::platform::gtk {

namespace {

// The letter keys' XKB names, A to Z: rows AD (Q…P), AC (A…L) and AB (Z…M).
constexpr std::array<std::string_view, 26> letter_keys = {
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01",
};

// "Digit1" … "Digit9" are AE01 … AE09, "Digit0" AE10.
constexpr std::array<std::string_view, 10> digit_keys = {
    "AE10", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09",
};

// Index n-1 holds the name of Fn, so F1 is FK01 and F24 is FK24.
constexpr std::array<std::string_view, 24> function_keys = {
    "FK01", "FK02", "FK03", "FK04", "FK05", "FK06", "FK07", "FK08", "FK09", "FK10", "FK11", "FK12",
    "FK13", "FK14", "FK15", "FK16", "FK17", "FK18", "FK19", "FK20", "FK21", "FK22", "FK23", "FK24",
};

// Pairs a web key-code name with its XKB name and US keysym for keys outside the letter, digit and
// function groups.
struct NamedKey {
    std::string_view code;
    PhysicalKey key;
};

// Named keys: their XKB names and US keysyms (X11/keysymdef.h).
constexpr NamedKey named_keys[] = {
    {"Space", {"SPCE", 0x0020}},          {"Quote", {"AC11", 0x0027}},
    {"Comma", {"AB08", 0x002c}},          {"Minus", {"AE11", 0x002d}},
    {"Period", {"AB09", 0x002e}},         {"Slash", {"AB10", 0x002f}},
    {"Semicolon", {"AC10", 0x003b}},      {"Equal", {"AE12", 0x003d}},
    {"BracketLeft", {"AD11", 0x005b}},    {"Backslash", {"BKSL", 0x005c}},
    {"BracketRight", {"AD12", 0x005d}},   {"Backquote", {"TLDE", 0x0060}},
    {"IntlBackslash", {"LSGT", 0x003c}},  {"Backspace", {"BKSP", 0xff08}},
    {"Tab", {"TAB", 0xff09}},             {"Enter", {"RTRN", 0xff0d}},
    {"Pause", {"PAUS", 0xff13}},          {"ScrollLock", {"SCLK", 0xff14}},
    {"Escape", {"ESC", 0xff1b}},          {"Home", {"HOME", 0xff50}},
    {"ArrowLeft", {"LEFT", 0xff51}},      {"ArrowUp", {"UP", 0xff52}},
    {"ArrowRight", {"RGHT", 0xff53}},     {"ArrowDown", {"DOWN", 0xff54}},
    {"PageUp", {"PGUP", 0xff55}},         {"PageDown", {"PGDN", 0xff56}},
    {"End", {"END", 0xff57}},             {"PrintScreen", {"PRSC", 0xff61}},
    {"Insert", {"INS", 0xff63}},          {"ContextMenu", {"MENU", 0xff67}},
    {"NumLock", {"NMLK", 0xff7f}},        {"NumpadEnter", {"KPEN", 0xff8d}},
    {"NumpadMultiply", {"KPMU", 0xffaa}}, {"NumpadAdd", {"KPAD", 0xffab}},
    {"NumpadSubtract", {"KPSU", 0xffad}}, {"NumpadDecimal", {"KPDL", 0xffae}},
    {"NumpadDivide", {"KPDV", 0xffaf}},   {"Numpad0", {"KP0", 0xffb0}},
    {"Numpad1", {"KP1", 0xffb1}},         {"Numpad2", {"KP2", 0xffb2}},
    {"Numpad3", {"KP3", 0xffb3}},         {"Numpad4", {"KP4", 0xffb4}},
    {"Numpad5", {"KP5", 0xffb5}},         {"Numpad6", {"KP6", 0xffb6}},
    {"Numpad7", {"KP7", 0xffb7}},         {"Numpad8", {"KP8", 0xffb8}},
    {"Numpad9", {"KP9", 0xffb9}},         {"NumpadEqual", {"KPEQ", 0xffbd}},
    {"Delete", {"DELE", 0xffff}},         {"CapsLock", {"CAPS", 0xffe5}},
};

// The number of "F1" to "F24", written plainly (no sign, no leading zero).
std::optional<unsigned> function_key_number(std::string_view code) {
    // Only "F" followed by one or two digits gets past this check. A leading zero ("F05") is
    // rejected here, while "F25" has the right length and is only rejected by the range check
    // below.
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F' || code[1] == '0') return std::nullopt;
    unsigned number = 0;
    // Requiring the parse to end exactly at the string's end rejects trailing characters, such as
    // "F1x".
    const auto [end, error] = std::from_chars(code.data() + 1, code.data() + code.size(), number);
    if (error != std::errc{} || end != code.data() + code.size() || number < 1 || number > 24) return std::nullopt;
    return number;
}

}  // namespace

std::optional<PhysicalKey> physical_key(std::string_view code) {
    // For "KeyS" the index is 18, which gives letter_keys[18] = "AC02" and keysym 's' (0x73). The
    // lowercase keysym is the symbol the key types without Shift.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        const int index = code[3] - 'A';
        return PhysicalKey{letter_keys[index], static_cast<std::uint32_t>('a' + index)};  // XK_a … XK_z
    }
    // For "Digit0" the result is digit_keys[0] = "AE10" with keysym '0' (0x30), because the ASCII
    // digits match XK_0 … XK_9.
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return PhysicalKey{digit_keys[code[5] - '0'], static_cast<std::uint32_t>(code[5])};  // XK_0 … XK_9
    }
    if (auto number = function_key_number(code)) {
        // Function keysyms are consecutive from 0xffbe. F5 therefore gives "FK05" and 0xffbe + 4 =
        // 0xffc2.
        return PhysicalKey{function_keys[*number - 1], 0xffbe + (*number - 1)};  // XK_F1 … XK_F24
    }
    // The comparison is exact and case-sensitive, so "arrowup" or "Esc" finds nothing.
    for (const auto& named : named_keys) {
        if (named.code == code) return named.key;
    }
    return std::nullopt;
}

std::optional<std::string> code_for_xkb_name(std::string_view xkb_name) {
    for (std::size_t i = 0; i < letter_keys.size(); ++i) {
        if (letter_keys[i] == xkb_name) return "Key" + std::string(1, static_cast<char>('A' + i));
    }
    for (std::size_t i = 0; i < digit_keys.size(); ++i) {
        // Table index is the digit itself, so "AE10" at index 0 becomes "Digit0".
        if (digit_keys[i] == xkb_name) return "Digit" + std::to_string(i);
    }
    for (std::size_t i = 0; i < function_keys.size(); ++i) {
        // Index i stands for F(i+1), so "FK05" at index 4 becomes "F5".
        if (function_keys[i] == xkb_name) return "F" + std::to_string(i + 1);
    }
    for (const auto& named : named_keys) {
        if (named.key.xkb_name == xkb_name) return std::string(named.code);
    }
    return std::nullopt;
}

// For "Alt+Shift+KeyS", the loop sets alt, then shift, and then reads "KeyS" as the key once no
// '+' remains. A key name must come last: "KeyS+Alt" fails as an unknown modifier, and
// "Alt+Control" fails as an unknown key.
Result<KeyCombo> parse_shortcut(std::string_view text) {
    const auto refuse = [&](const std::string& why) {
        return fail("cannot read the shortcut \"" + std::string(text) + "\": " + why);
    };
    KeyCombo combo;
    std::string_view rest = text;
    while (true) {
        // When there is no '+', substr(0, npos) takes all of the remaining text, so the last part
        // is handled the same way as the others.
        const auto plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        // Empty text, a leading or trailing '+', and "Alt++KeyS" are all refused here.
        if (part.empty()) return refuse("it has an empty part");
        if (plus == std::string_view::npos) {
            const auto key = physical_key(part);
            if (!key) return refuse("unknown key \"" + std::string(part) + "\"");
            combo.key = *key;
            return combo;
        }
        if (part == "Control") {
            combo.control = true;
        } else if (part == "Alt") {
            combo.alt = true;
        } else if (part == "Shift") {
            combo.shift = true;
        } else if (part == "Super") {
            combo.super = true;
        } else {
            return refuse("unknown modifier \"" + std::string(part) + "\"");
        }
        // Skips the part just read and its '+', so the next pass begins at the next word.
        rest.remove_prefix(plus + 1);
    }
}

}  // namespace ruvo::platform::gtk
