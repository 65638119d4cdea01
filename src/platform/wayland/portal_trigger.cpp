#include "platform/wayland/portal_trigger.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace ruvo::platform::gtk {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The words of a trigger description: "+" separates them, and so do the
// angle brackets of GTK's accelerator form.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == '+' || c == '<' || c == '>' || c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A modifier's one name, or none for a word that names no modifier.
std::optional<std::string_view> modifier_of(const std::string& text) {
    const std::string word = lower(text);
    if (word == "ctrl" || word == "control" || word == "primary") return "ctrl";
    if (word == "alt" || word == "mod1") return "alt";
    if (word == "shift") return "shift";
    if (word == "logo" || word == "super" || word == "meta" || word == "win" || word == "mod4") return "logo";
    return std::nullopt;
}

struct Trigger {
    std::set<std::string_view> modifiers;
    std::string key;
};

std::optional<Trigger> read_trigger(std::string_view text) {
    auto words = words_of(text);
    if (words.empty()) return std::nullopt;
    Trigger trigger;
    trigger.key = words.back();
    words.pop_back();
    for (const auto& word : words) {
        auto modifier = modifier_of(word);
        if (!modifier) return std::nullopt;
        trigger.modifiers.insert(*modifier);
    }
    return trigger;
}

// The same key: the same name in any letter case, or names of one keysym
// ("S" and "s" are the same key).
bool same_key(const std::string& a, const std::string& b) {
    if (lower(a) == lower(b)) return true;
    const guint x = gdk_keyval_from_name(a.c_str());
    const guint y = gdk_keyval_from_name(b.c_str());
    return x != GDK_KEY_VoidSymbol && y != GDK_KEY_VoidSymbol && gdk_keyval_to_lower(x) == gdk_keyval_to_lower(y);
}

}  // namespace

std::optional<std::string> portal_trigger(const KeyCombo& combo) {
    const char* name = gdk_keyval_name(combo.key.keysym);
    if (name == nullptr || name[0] == '\0') return std::nullopt;
    std::string trigger;
    if (combo.control) trigger += "CTRL+";
    if (combo.alt) trigger += "ALT+";
    if (combo.shift) trigger += "SHIFT+";
    if (combo.super) trigger += "LOGO+";
    return trigger + name;
}

bool same_trigger(std::string_view asked, std::string_view described) {
    const auto a = read_trigger(asked);
    const auto b = read_trigger(described);
    return a && b && a->modifiers == b->modifiers && same_key(a->key, b->key);
}

}  // namespace ruvo::platform::gtk
