/*
 * Checks parse_shortcut, physical_key and code_for_xkb_name against tables of expected results.
 * Text such as "Alt+Shift+KeyS" becomes a KeyCombo made of an XKB key name, a keysym and four
 * modifier flags. A key code names a PhysicalKey, and an XKB name reads back to its code. Readable
 * input is compared field by field, and unreadable input by its exact error message.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {
namespace {

// One readable shortcut and the KeyCombo it must give; judging by the cases, the flags after the
// key are Control, Alt, Shift, Super in that order.
struct Readable {
    const char* text;
    KeyCombo combo;
};

TEST(ShortcutKeys, ReadsModifiersAndKeyCodeNames) {
    // Modifier order makes no difference, and a repeated modifier, as in "Alt+Alt+KeyQ", just sets
    // its flag once.
    const Readable cases[] = {
        {"Alt+Shift+KeyS", {{"AC02", 0x73}, false, true, true, false}},
        {"Shift+Alt+KeyS", {{"AC02", 0x73}, false, true, true, false}},
        {"Control+Alt+Shift+Super+KeyA", {{"AC01", 0x61}, true, true, true, true}},
        {"Super+KeyZ", {{"AB01", 0x7a}, false, false, false, true}},
        {"Alt+Alt+KeyQ", {{"AD01", 0x71}, false, true, false, false}},
        {"Control+Digit0", {{"AE10", 0x30}, true, false, false, false}},
        {"Alt+Digit9", {{"AE09", 0x39}, false, true, false, false}},
        {"F1", {{"FK01", 0xffbe}, false, false, false, false}},
        {"Shift+F5", {{"FK05", 0xffc2}, false, false, true, false}},
        {"F12", {{"FK12", 0xffc9}, false, false, false, false}},
        {"F24", {{"FK24", 0xffd5}, false, false, false, false}},
        {"PrintScreen", {{"PRSC", 0xff61}, false, false, false, false}},
        {"Alt+Space", {{"SPCE", 0x20}, false, true, false, false}},
        {"Alt+Minus", {{"AE11", 0x2d}, false, true, false, false}},
        {"Alt+Equal", {{"AE12", 0x3d}, false, true, false, false}},
        {"Alt+BracketLeft", {{"AD11", 0x5b}, false, true, false, false}},
        {"Alt+BracketRight", {{"AD12", 0x5d}, false, true, false, false}},
        {"Alt+Backslash", {{"BKSL", 0x5c}, false, true, false, false}},
        {"Alt+Semicolon", {{"AC10", 0x3b}, false, true, false, false}},
        {"Alt+Quote", {{"AC11", 0x27}, false, true, false, false}},
        {"Alt+Backquote", {{"TLDE", 0x60}, false, true, false, false}},
        {"Alt+Comma", {{"AB08", 0x2c}, false, true, false, false}},
        {"Alt+Period", {{"AB09", 0x2e}, false, true, false, false}},
        {"Alt+Slash", {{"AB10", 0x2f}, false, true, false, false}},
        {"Super+ArrowUp", {{"UP", 0xff52}, false, false, false, true}},
        {"Super+ArrowDown", {{"DOWN", 0xff54}, false, false, false, true}},
        {"Super+ArrowLeft", {{"LEFT", 0xff51}, false, false, false, true}},
        {"Super+ArrowRight", {{"RGHT", 0xff53}, false, false, false, true}},
        {"Alt+Home", {{"HOME", 0xff50}, false, true, false, false}},
        {"Alt+End", {{"END", 0xff57}, false, true, false, false}},
        {"Alt+PageUp", {{"PGUP", 0xff55}, false, true, false, false}},
        {"Alt+PageDown", {{"PGDN", 0xff56}, false, true, false, false}},
        {"Alt+Insert", {{"INS", 0xff63}, false, true, false, false}},
        {"Alt+Delete", {{"DELE", 0xffff}, false, true, false, false}},
        {"Control+Numpad0", {{"KP0", 0xffb0}, true, false, false, false}},
        {"Control+Numpad9", {{"KP9", 0xffb9}, true, false, false, false}},
        {"Control+NumpadAdd", {{"KPAD", 0xffab}, true, false, false, false}},
        {"Control+NumpadEnter", {{"KPEN", 0xff8d}, true, false, false, false}},
        {"Control+Escape", {{"ESC", 0xff1b}, true, false, false, false}},
    };
    for (const auto& [text, combo] : cases) {
        auto read = parse_shortcut(text);
        // ASSERT, so a refused case stops here instead of dereferencing a failed result.
        ASSERT_TRUE(read.ok()) << text << ": " << read.error();
        EXPECT_EQ(*read, combo) << text;
    }
}

// Letters and digits are the keys at those places on a US keyboard: row AD
// starts right of Tab with Q, row AC right of Caps Lock with A, row AB right of
// the left Shift with Z, row AE with 1.
TEST(ShortcutKeys, LettersAndDigitsAreKeysByTheirPlace) {
    // Each row string lists its keys from left to right, starting at position 1.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"QWERTYUIOP", "AD"}, {"ASDFGHJKL", "AC"}, {"ZXCVBNM", "AB"}, {"1234567890", "AE"}};
    for (const auto& [keys, row] : rows) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const char c = keys[i];
            // Letters become "KeyQ"-style codes and digits "Digit1"-style ones.
            const std::string code = (c >= 'A' && c <= 'Z' ? "Key" : "Digit") + std::string(1, c);
            // Positions are always two digits: Q at index 0 is AD01, and "0", the tenth digit, is
            // AE10.
            const std::string place = std::string(row) + (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
            const auto key = physical_key(code);
            ASSERT_TRUE(key.has_value()) << code;
            EXPECT_EQ(key->xkb_name, place) << code;
            // A letter's keysym is its lowercase ASCII code, so KeyS gives 's'; a digit's keysym
            // is its own character.
            EXPECT_EQ(key->keysym, static_cast<std::uint32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) << code;
        }
    }
    // F1 to F24 are FK01 to FK24, with consecutive keysyms from 0xffbe, so F24 is 0xffd5, matching
    // the table above.
    for (int n = 1; n <= 24; ++n) {
        const std::string fk = (n < 10 ? "FK0" : "FK") + std::to_string(n);
        EXPECT_EQ(physical_key("F" + std::to_string(n)), (PhysicalKey{fk, 0xffbeu + n - 1})) << n;
    }
}

// A press seen on the keyboard is named back by the code that grabs that key.
TEST(ShortcutKeys, XkbNamesReadBackAsTheirCodes) {
    // Each code must go to its XKB name and back unchanged.
    for (const char* code : {"KeyA", "KeyQ", "KeyZ", "Digit0", "Digit9", "F1", "F13", "F24", "Space", "Backslash",
                             "Quote", "Backquote", "ArrowUp", "ArrowRight", "PageDown", "PrintScreen", "Delete",
                             "Numpad7", "NumpadEnter", "Escape"}) {
        const auto key = physical_key(code);
        ASSERT_TRUE(key.has_value()) << code;
        EXPECT_EQ(code_for_xkb_name(key->xkb_name), code);
    }
    // Names outside the table read as nothing, and the lookup is case-sensitive: "ac01" fails
    // while AC01 is KeyA's name.
    for (const char* unnamed : {"LWIN", "LFSH", "COMP", "AC12", "", "ac01"}) {
        EXPECT_EQ(code_for_xkb_name(unnamed), std::nullopt) << unnamed;
    }
}

TEST(ShortcutKeys, RefusesWhatItCannotRead) {
    // Every part before the last is read as a modifier and the last part as the key. So "KeyS+Alt"
    // fails on KeyS as a modifier, and "Alt+Shift" fails on Shift as a key. Modifier names are
    // case-sensitive, and a trailing space stays part of the key.
    const std::pair<const char*, const char*> cases[] = {
        {"", "it has an empty part"},
        {"Alt++KeyS", "it has an empty part"},
        {"Alt+", "it has an empty part"},
        {"+KeyS", "it has an empty part"},
        {"alt+shift+KeyS", "unknown modifier \"alt\""},
        {"Meta+KeyS", "unknown modifier \"Meta\""},
        {"Ctrl+KeyS", "unknown modifier \"Ctrl\""},
        {"KeyS+Alt", "unknown modifier \"KeyS\""},
        {"Alt+Shift+Keys", "unknown key \"Keys\""},
        {"Alt+Key", "unknown key \"Key\""},
        {"Alt+KeySS", "unknown key \"KeySS\""},
        {"Alt+Digit10", "unknown key \"Digit10\""},
        {"Alt+F0", "unknown key \"F0\""},
        {"Alt+F25", "unknown key \"F25\""},
        {"Alt+F01", "unknown key \"F01\""},
        {"Alt+Shift", "unknown key \"Shift\""},
        {"Alt+s", "unknown key \"s\""},
        {"Alt+Shift+KeyS ", "unknown key \"KeyS \""},
    };
    for (const auto& [text, why] : cases) {
        auto read = parse_shortcut(text);
        ASSERT_FALSE(read.ok()) << text;
        // Every error starts with the whole text in quotes, followed by the reason.
        EXPECT_EQ(read.error(), std::string("cannot read the shortcut \"") + text + "\": " + why);
    }
}

}  // namespace
}  // namespace ruvo::platform::gtk
