/*
 * Parses, checks and labels shortcut strings. split_shortcut breaks a string at "+", and key_label
 * decides whether the last part can end a shortcut: KeyA to KeyZ, Digit0 to Digit9, F1 to F24 and
 * the KEY_LABELS table. effective_shortcut uses both, together with the modifier words, to fall
 * back to a slot's default when a stored string is unusable. shortcut_label puts the held
 * modifiers into MODIFIER_LABELS order and names the key, preferring the character the layout
 * prints. stored_shortcut maps each capture mode to its Store field.
 */
#include "state/shortcuts.h"

#include <algorithm>
#include <utility>

namespace ruvo {
namespace {

// word is the spelling checked and matched in stored strings; label is only ever shown to the
// user.
struct ModifierName {
    std::string_view word;   // in shortcut strings
    std::string_view label;  // as Linux keyboards print it
};

// In display order.
constexpr std::array<ModifierName, 4> MODIFIER_LABELS = {{
    {"Control", "Ctrl"},
    {"Alt", "Alt"},
    {"Shift", "Shift"},
    {"Super", "Super"},
}};

// Every name here can end a shortcut besides letters, digits and F1 to F24; arrows are labelled
// with arrow characters rather than words.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> KEY_LABELS = {{
    {"Space", "Space"},
    {"Minus", "-"},
    {"Equal", "="},
    {"Comma", ","},
    {"Period", "."},
    {"Slash", "/"},
    {"Backslash", "\\"},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"Backquote", "`"},
    {"BracketLeft", "["},
    {"BracketRight", "]"},
    {"ArrowUp", "\u2191"},
    {"ArrowDown", "\u2193"},
    {"ArrowLeft", "\u2190"},
    {"ArrowRight", "\u2192"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page Up"},
    {"PageDown", "Page Down"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"PrintScreen", "Print Screen"},
}};

bool is_modifier_word(std::string_view part) {
    return std::any_of(MODIFIER_LABELS.begin(), MODIFIER_LABELS.end(),
                       [&](const ModifierName& m) { return m.word == part; });
}

}  // namespace

// Indexes by the enum's numeric value, so DEFAULT_SHORTCUTS must follow the CaptureMode order.
std::string_view default_shortcut(CaptureMode slot) { return DEFAULT_SHORTCUTS[static_cast<std::size_t>(slot)]; }

std::vector<std::string> split_shortcut(std::string_view text) {
    std::vector<std::string> parts;
    for (;;) {
        auto plus = text.find('+');
        // substr with npos takes the rest, so "Alt+KeyS" gives "Alt" then "KeyS". The vector is
        // never empty, which lets callers use back() without a check.
        parts.emplace_back(text.substr(0, plus));
        if (plus == std::string_view::npos) return parts;
        text.remove_prefix(plus + 1);
    }
}

std::optional<std::string> key_label(std::string_view key) {
    // Only an upper-case letter is accepted: "KeyS" gives "S", while "Keys" and "KeyAB" give none.
    if (key.size() == 4 && key.starts_with("Key")) {
        char c = key[3];
        if (c >= 'A' && c <= 'Z') return std::string(1, c);
        return std::nullopt;
    }
    if (key.size() == 6 && key.starts_with("Digit")) {
        char c = key[5];
        if (c >= '0' && c <= '9') return std::string(1, c);
        return std::nullopt;
    }
    if (is_function_key(key)) return std::string(key);
    for (const auto& [name, label] : KEY_LABELS)
        if (name == key) return std::string(label);
    return std::nullopt;
}

bool is_function_key(std::string_view key) {
    // Rejects "F" alone, so digits below has at least one character.
    if (key.size() < 2 || key[0] != 'F') return false;
    std::string_view digits = key.substr(1);
    // Written plainly: one or two digits, no leading zero, 1 to 24.
    if (digits.size() > 2 || digits[0] == '0') return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // "F24" passes, "F25" does not.
    return value >= 1 && value <= 24;
}

const std::optional<std::string>& stored_shortcut(const Store& store, CaptureMode slot) {
    switch (slot) {
        case CaptureMode::Area: return store.area_shortcut;
        case CaptureMode::Full: return store.full_shortcut;
        case CaptureMode::Video: return store.video_shortcut;
        case CaptureMode::Annotate: return store.annotate_shortcut;
    }
    return store.area_shortcut;  // unreachable: every mode is handled above
}

std::optional<std::string>& stored_shortcut(Store& store, CaptureMode slot) {
    // The const_cast only removes the const that std::as_const added, because store itself is
    // non-const here; this reuses the one switch.
    return const_cast<std::optional<std::string>&>(stored_shortcut(std::as_const(store), slot));
}

// Any unknown part sends the slot back to its default. "Ctrl+KeyS" falls back because the word
// must be "Control", and "Alt+Shift+" falls back because its empty last part has no label.
std::string effective_shortcut(const std::optional<std::string>& stored, CaptureMode slot) {
    std::string fallback(default_shortcut(slot));
    if (!stored) return fallback;
    auto parts = split_shortcut(*stored);
    // parts is never empty, even for "".
    if (!key_label(parts.back())) return fallback;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (!is_modifier_word(parts[i])) return fallback;
    return *stored;
}

std::string effective_shortcut(const Store& store, CaptureMode slot) {
    return effective_shortcut(stored_shortcut(store, slot), slot);
}

bool is_printing_key(std::string_view key) {
    // key_label filters out names like "Keys" or "Digit10" that only start like a letter or digit
    // key.
    if ((key.starts_with("Key") || key.starts_with("Digit")) && key_label(key)) return true;
    // Mirrors the punctuation entries of KEY_LABELS. Space, arrows and the named keys keep their
    // table words.
    static constexpr std::array<std::string_view, 11> punctuation = {
        "Minus", "Equal", "Comma", "Period", "Slash", "Backslash", "Semicolon", "Quote", "Backquote",
        "BracketLeft", "BracketRight"};
    return std::find(punctuation.begin(), punctuation.end(), key) != punctuation.end();
}

std::string shortcut_label(std::string_view text, const PrintedKey& printed) {
    auto parts = split_shortcut(text);
    std::string label;
    for (const auto& m : MODIFIER_LABELS) {
        // The search stops before the key part. Modifiers therefore come out in table order
        // whatever the stored order, each at most once, and unknown words are dropped.
        if (std::find(parts.begin(), parts.end() - 1, m.word) == parts.end() - 1) continue;
        label += m.label;
        label += '+';
    }
    const std::string& key = parts.back();
    std::optional<std::string> on_the_key;
    // printed is called only when it is set and the key is a letter, digit or punctuation key.
    if (printed && is_printing_key(key)) on_the_key = printed(key);
    // An empty answer from the layout counts as no answer and falls back to the table label.
    if (on_the_key && !on_the_key->empty())
        label += *on_the_key;
    else
        label += key_label(key).value_or("");
    return label;
}

}  // namespace ruvo
