#include "platform/gtk/shortcut_keys.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace ruvo::platform::gtk {

namespace {

// Named keys and their X keysyms (X11/keysymdef.h, XF86keysym.h).
constexpr std::pair<std::string_view, std::uint32_t> named_keys[] = {
    {"Space", 0x0020},         {"Quote", 0x0027},          {"Comma", 0x002c},
    {"Minus", 0x002d},         {"Period", 0x002e},         {"Slash", 0x002f},
    {"Semicolon", 0x003b},     {"Equal", 0x003d},          {"BracketLeft", 0x005b},
    {"Backslash", 0x005c},     {"BracketRight", 0x005d},   {"Backquote", 0x0060},
    {"IntlBackslash", 0x003c}, {"Backspace", 0xff08},      {"Tab", 0xff09},
    {"Enter", 0xff0d},         {"Pause", 0xff13},          {"ScrollLock", 0xff14},
    {"Escape", 0xff1b},        {"Home", 0xff50},           {"ArrowLeft", 0xff51},
    {"ArrowUp", 0xff52},       {"ArrowRight", 0xff53},     {"ArrowDown", 0xff54},
    {"PageUp", 0xff55},        {"PageDown", 0xff56},       {"End", 0xff57},
    {"PrintScreen", 0xff61},   {"Insert", 0xff63},         {"ContextMenu", 0xff67},
    {"NumLock", 0xff7f},       {"NumpadEnter", 0xff8d},    {"NumpadMultiply", 0xffaa},
    {"NumpadAdd", 0xffab},     {"NumpadComma", 0xffac},    {"NumpadSubtract", 0xffad},
    {"NumpadDecimal", 0xffae}, {"NumpadDivide", 0xffaf},   {"Numpad0", 0xffb0},
    {"Numpad1", 0xffb1},       {"Numpad2", 0xffb2},        {"Numpad3", 0xffb3},
    {"Numpad4", 0xffb4},       {"Numpad5", 0xffb5},        {"Numpad6", 0xffb6},
    {"Numpad7", 0xffb7},       {"Numpad8", 0xffb8},        {"Numpad9", 0xffb9},
    {"NumpadEqual", 0xffbd},   {"Delete", 0xffff},         {"CapsLock", 0xffe5},
    {"AudioVolumeDown", 0x1008ff11}, {"AudioVolumeMute", 0x1008ff12},
    {"AudioVolumeUp", 0x1008ff13},   {"MediaPlayPause", 0x1008ff14},
    {"MediaStop", 0x1008ff15},       {"MediaTrackPrevious", 0x1008ff16},
    {"MediaTrackNext", 0x1008ff17},  {"LaunchMail", 0x1008ff19},
    {"BrowserHome", 0x1008ff18},
};

// "F1" to "F24", written plainly (no sign, no leading zero).
std::optional<std::uint32_t> function_key(std::string_view code) {
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F' || code[1] == '0') return std::nullopt;
    unsigned number = 0;
    const auto [end, error] = std::from_chars(code.data() + 1, code.data() + code.size(), number);
    if (error != std::errc{} || end != code.data() + code.size() || number < 1 || number > 24) return std::nullopt;
    return 0xffbe + (number - 1);  // XK_F1 ... XK_F24 are consecutive
}

}  // namespace

std::optional<std::uint32_t> keysym_for_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<std::uint32_t>(code[3] - 'A' + 'a');  // XK_a ... XK_z
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return static_cast<std::uint32_t>(code[5]);  // XK_0 ... XK_9
    }
    if (auto f = function_key(code)) return f;
    for (const auto& [name, keysym] : named_keys) {
        if (name == code) return keysym;
    }
    return std::nullopt;
}

Result<KeyCombo> parse_shortcut(std::string_view text) {
    const auto refuse = [&](const std::string& why) {
        return fail("cannot read the shortcut \"" + std::string(text) + "\": " + why);
    };
    KeyCombo combo;
    std::string_view rest = text;
    while (true) {
        const auto plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        if (part.empty()) return refuse("it has an empty part");
        if (plus == std::string_view::npos) {
            const auto keysym = keysym_for_code(part);
            if (!keysym) return refuse("unknown key \"" + std::string(part) + "\"");
            combo.keysym = *keysym;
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
        rest.remove_prefix(plus + 1);
    }
}

}  // namespace ruvo::platform::gtk
