#pragma once
// What the keyboard layout prints on the physical keys that shortcuts name,
// so that a shortcut's label names the key as the user's keyboard shows it.
// A desktop that does not tell its clients its layout has the null part:
// labels then come from the fixed table of key names.
#include <functional>
#include <optional>
#include <string>

namespace ruvo::platform::gtk {

class KeyLabels {
public:
    virtual ~KeyLabels() = default;
    // Any thread: the first-level character of the key in the current layout,
    // upper-cased; none for keys that print nothing there.
    virtual std::optional<std::string> printed(const std::string& code) const = 0;
    // Main thread: runs after each change of layout, once the new labels are in.
    virtual void on_change(std::function<void()> handler) = 0;
};

class NullKeyLabels final : public KeyLabels {
public:
    std::optional<std::string> printed(const std::string&) const override { return std::nullopt; }
    void on_change(std::function<void()>) override {}
};

}  // namespace ruvo::platform::gtk
