/*
 * Tests shortcut strings, which are '+'-separated modifier names ending in a key code.
 * split_shortcut and key_label are the building blocks. effective_shortcut keeps a stored shortcut
 * only when it can be read, and otherwise gives its mode's default. shortcut_label turns a
 * shortcut into display text, and it can name the key as a keyboard layout prints it.
 */
#include "state/shortcuts.h"

#include <gtest/gtest.h>

#include <map>

namespace ruvo {
namespace {

// Every '+' splits, so empty parts survive: an empty string gives one empty part, and Alt++KeyS
// gives three parts with an empty one in the middle.
TEST(ShortcutStrings, SplitKeepsEmptyParts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_shortcut(""), V{""});
    EXPECT_EQ(split_shortcut("+"), (V{"", ""}));
    EXPECT_EQ(split_shortcut("Alt+"), (V{"Alt", ""}));
    EXPECT_EQ(split_shortcut("Alt++KeyS"), (V{"Alt", "", "KeyS"}));
    EXPECT_EQ(split_shortcut("Alt+Shift+KeyS"), (V{"Alt", "Shift", "KeyS"}));
}

TEST(ShortcutStrings, KeyLabels) {
    struct Case {
        const char* key;
        std::optional<std::string> label;
    };
    // Code names are matched exactly, case included. Key takes one capital letter, Digit takes one
    // digit, and F takes a number from 1 to 24 with no leading zero; a fixed set of named keys
    // also has labels. Escape, Enter, Tab, Backspace, the modifier keys and the numpad keys get no
    // label.
    const Case cases[] = {
        {"KeyS", "S"},           {"KeyA", "A"},         {"KeyZ", "Z"},
        {"Key", std::nullopt},   {"Keys", std::nullopt}, {"KeySS", std::nullopt},
        {"Key1", std::nullopt},  {"Digit7", "7"},       {"Digit0", "0"},
        {"Digit", std::nullopt}, {"Digit10", std::nullopt}, {"DigitA", std::nullopt},
        {"F1", "F1"},            {"F12", "F12"},        {"F24", "F24"},
        {"F25", std::nullopt},   {"F0", std::nullopt},  {"F01", std::nullopt},
        {"Space", "Space"},      {"Minus", "-"},        {"Equal", "="},
        {"Comma", ","},          {"Period", "."},       {"Slash", "/"},
        {"Backslash", "\\"},     {"Semicolon", ";"},    {"Quote", "'"},
        {"Backquote", "`"},      {"BracketLeft", "["},  {"BracketRight", "]"},
        {"ArrowUp", "\u2191"},   {"ArrowDown", "\u2193"}, {"ArrowLeft", "\u2190"},
        {"ArrowRight", "\u2192"}, {"Home", "Home"},     {"End", "End"},
        {"PageUp", "Page Up"},   {"PageDown", "Page Down"}, {"Insert", "Insert"},
        {"Delete", "Delete"},    {"PrintScreen", "Print Screen"},
        {"Escape", std::nullopt}, {"Enter", std::nullopt}, {"Tab", std::nullopt},
        {"Backspace", std::nullopt}, {"ShiftLeft", std::nullopt}, {"Numpad1", std::nullopt},
        {"space", std::nullopt}, {"keyS", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(key_label(c.key), c.label) << c.key;
}

TEST(ShortcutStrings, FunctionKeysAreExactlyF1ToF24) {
    for (int n = 1; n <= 24; ++n) EXPECT_TRUE(is_function_key("F" + std::to_string(n))) << n;
    // A sign, a leading zero, trailing text, a lowercase f or a space each make the answer false.
    for (const char* key : {"F", "F0", "F25", "F01", "F+1", "F-1", "F1a", "f5", "F100", "FF", "F 1"})
        EXPECT_FALSE(is_function_key(key)) << key;
}

TEST(ShortcutStrings, EffectiveShortcutFallsBackToTheSlotDefault) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    const std::string def = "Alt+Shift+KeyV";
    // Modifier names are case-sensitive, and Meta is not one of them. An empty part, a missing key
    // or a key without a label sends the whole shortcut back to the default.
    const Case cases[] = {
        {std::nullopt, def},
        {"", def},
        {"alt+shift+KeyS", def},
        {"Alt+Shift+Keys", def},
        {"Alt+Shift+F25", def},
        {"Alt+Shift+Digit10", def},
        {"Alt+Shift+Escape", def},
        {"Meta+KeyS", def},
        {"Alt++KeyS", def},
        {"Alt+", def},
        {"Alt+Shift", def},
        {"Shift+Alt+KeyS", "Shift+Alt+KeyS"},  // kept as stored, not reordered
        {"Alt+Alt+KeyQ", "Alt+Alt+KeyQ"},
        {"F5", "F5"},
        {"PrintScreen", "PrintScreen"},
        {"Control+Alt+Shift+Super+F12", "Control+Alt+Shift+Super+F12"},
    };
    // A kept shortcut comes back as stored: its order and repeated modifiers are untouched, and a
    // key such as F5 may stand alone.
    for (const auto& c : cases)
        EXPECT_EQ(effective_shortcut(c.stored, CaptureMode::Video), c.expected) << c.stored.value_or("(none)");
}

// Area, video and annotate fall back to Alt+Shift with S, V and A, while full keeps its stored,
// usable value.
TEST(ShortcutStrings, EachSlotHasItsOwnDefault) {
    Store store;
    store.full_shortcut = "Control+KeyF";
    store.annotate_shortcut = "nonsense";
    EXPECT_EQ(effective_shortcut(store, CaptureMode::Area), "Alt+Shift+KeyS");
    EXPECT_EQ(effective_shortcut(store, CaptureMode::Full), "Control+KeyF");
    EXPECT_EQ(effective_shortcut(store, CaptureMode::Video), "Alt+Shift+KeyV");
    EXPECT_EQ(effective_shortcut(store, CaptureMode::Annotate), "Alt+Shift+KeyA");
}

TEST(ShortcutStrings, Labels) {
    // Labels put modifiers in the order Ctrl, Alt, Shift, Super, whatever the stored order. They
    // shorten Control to Ctrl, drop a repeated modifier and end with the key's label.
    const std::pair<const char*, const char*> cases[] = {
        {"Alt+Shift+KeyS", "Alt+Shift+S"},
        {"Shift+Alt+Digit1", "Alt+Shift+1"},
        {"Control+Alt+Shift+Super+F12", "Ctrl+Alt+Shift+Super+F12"},
        {"Super+Shift+Alt+Control+KeyK", "Ctrl+Alt+Shift+Super+K"},
        {"Super+Control+KeyA", "Ctrl+Super+A"},
        {"Super+ArrowUp", "Super+\u2191"},
        {"Alt+PageDown", "Alt+Page Down"},
        {"Alt+Alt+KeyQ", "Alt+Q"},
        {"F5", "F5"},
        {"PrintScreen", "Print Screen"},
        {"Control+Backslash", "Ctrl+\\"},
        {"Control+Quote", "Ctrl+'"},
        {"Control+Space", "Ctrl+Space"},
        {"Control+Minus", "Ctrl+-"},
    };
    for (const auto& [text, label] : cases) EXPECT_EQ(shortcut_label(text), label) << text;
}

// What a French keyboard prints on some keys (upper-cased first level), and a
// layout that also claims to print on keys named by words.
std::optional<std::string> french(const std::string& code) {
    // KeyZ maps to an empty text and the word-named keys map to X, so the cases below can show
    // that neither kind of answer is used.
    static const std::map<std::string, std::string> keys = {
        {"KeyQ", "A"}, {"KeyA", "Q"}, {"KeyW", "Z"}, {"Semicolon", "M"}, {"Digit1", "&"}, {"Digit2", "É"},
        {"BracketLeft", "^"}, {"Minus", ")"}, {"KeyZ", ""},
        {"F5", "X"}, {"ArrowUp", "X"}, {"PrintScreen", "X"}, {"Space", "X"}, {"PageDown", "X"}};
    const auto found = keys.find(code);
    if (found == keys.end()) return std::nullopt;
    return found->second;
}

TEST(ShortcutStrings, LabelsNameTheKeyAsTheLayoutPrintsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Control+Alt+KeyQ", "Ctrl+Alt+A"},
        {"Shift+Alt+KeyA", "Alt+Shift+Q"},
        {"Control+Alt+Semicolon", "Ctrl+Alt+M"},
        {"Alt+KeyW", "Alt+Z"},
        {"Alt+Digit1", "Alt+&"},
        {"Alt+Digit2", "Alt+É"},
        {"Alt+BracketLeft", "Alt+^"},
        {"Alt+Minus", "Alt+)"},
        // Keys the layout says nothing about, or nothing printable: the table.
        {"Alt+KeyS", "Alt+S"},
        {"Alt+KeyZ", "Alt+Z"},
        {"Alt+Quote", "Alt+'"},
        // Keys named by words keep their words.
        {"Alt+F5", "Alt+F5"},
        {"Super+ArrowUp", "Super+\u2191"},
        {"PrintScreen", "Print Screen"},
        {"Control+Space", "Ctrl+Space"},
        {"Alt+PageDown", "Alt+Page Down"},
    };
    for (const auto& [text, label] : cases) EXPECT_EQ(shortcut_label(text, french), label) << text;
    // A layout that knows no key gives the same label as the plain table.
    EXPECT_EQ(shortcut_label("Control+Alt+KeyQ", [](const std::string&) { return std::nullopt; }), "Ctrl+Alt+Q");
}

}  // namespace
}  // namespace ruvo
