#include <gtest/gtest.h>

#include "platform/gtk/shortcut_keys.h"

namespace ruvo::platform::gtk {
namespace {

struct Readable {
    const char* text;
    KeyCombo combo;
};

TEST(ShortcutKeys, ReadsModifiersAndKeyCodeNames) {
    const Readable cases[] = {
        {"Alt+Shift+KeyS", {0x73, false, true, true, false}},
        {"Shift+Alt+KeyS", {0x73, false, true, true, false}},
        {"Control+Alt+Shift+Super+KeyA", {0x61, true, true, true, true}},
        {"Super+KeyZ", {0x7a, false, false, false, true}},
        {"Alt+Alt+KeyQ", {0x71, false, true, false, false}},
        {"Control+Digit0", {0x30, true, false, false, false}},
        {"Alt+Digit9", {0x39, false, true, false, false}},
        {"F1", {0xffbe, false, false, false, false}},
        {"Shift+F5", {0xffc2, false, false, true, false}},
        {"F12", {0xffc9, false, false, false, false}},
        {"F24", {0xffd5, false, false, false, false}},
        {"PrintScreen", {0xff61, false, false, false, false}},
        {"Alt+Space", {0x20, false, true, false, false}},
        {"Alt+Minus", {0x2d, false, true, false, false}},
        {"Alt+Equal", {0x3d, false, true, false, false}},
        {"Alt+BracketLeft", {0x5b, false, true, false, false}},
        {"Alt+BracketRight", {0x5d, false, true, false, false}},
        {"Alt+Backslash", {0x5c, false, true, false, false}},
        {"Alt+Semicolon", {0x3b, false, true, false, false}},
        {"Alt+Quote", {0x27, false, true, false, false}},
        {"Alt+Backquote", {0x60, false, true, false, false}},
        {"Alt+Comma", {0x2c, false, true, false, false}},
        {"Alt+Period", {0x2e, false, true, false, false}},
        {"Alt+Slash", {0x2f, false, true, false, false}},
        {"Super+ArrowUp", {0xff52, false, false, false, true}},
        {"Super+ArrowDown", {0xff54, false, false, false, true}},
        {"Super+ArrowLeft", {0xff51, false, false, false, true}},
        {"Super+ArrowRight", {0xff53, false, false, false, true}},
        {"Alt+Home", {0xff50, false, true, false, false}},
        {"Alt+End", {0xff57, false, true, false, false}},
        {"Alt+PageUp", {0xff55, false, true, false, false}},
        {"Alt+PageDown", {0xff56, false, true, false, false}},
        {"Alt+Insert", {0xff63, false, true, false, false}},
        {"Alt+Delete", {0xffff, false, true, false, false}},
        {"Control+Numpad0", {0xffb0, true, false, false, false}},
        {"Control+Numpad9", {0xffb9, true, false, false, false}},
        {"Control+NumpadAdd", {0xffab, true, false, false, false}},
        {"Control+NumpadEnter", {0xff8d, true, false, false, false}},
        {"Control+Escape", {0xff1b, true, false, false, false}},
    };
    for (const auto& [text, combo] : cases) {
        auto read = parse_shortcut(text);
        ASSERT_TRUE(read.ok()) << text << ": " << read.error();
        EXPECT_EQ(*read, combo) << text;
    }
}

TEST(ShortcutKeys, RefusesWhatItCannotRead) {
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
        EXPECT_EQ(read.error(), std::string("cannot read the shortcut \"") + text + "\": " + why);
    }
}

}  // namespace
}  // namespace ruvo::platform::gtk
