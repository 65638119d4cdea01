#pragma once
// Global shortcuts where the desktop gives none: every shortcut is refused
// with the reason, which the program shows where the shortcut would work.
#include <string>
#include <utility>

#include "platform/gtk/global_shortcuts.h"

namespace ruvo::platform::gtk {

class NullShortcuts final : public GlobalShortcuts {
public:
    explicit NullShortcuts(std::string reason) : reason_(std::move(reason)) {}

    Status add(const std::string&, ShortcutHandler) override { return fail(reason_); }
    ShortcutRegistration bind(const std::string&, ShortcutHandler, ShortcutSettled) override {
        return {ShortcutStatus::NotOffered, reason_};
    }
    Status remove(const std::string& shortcut) override {
        return fail("the shortcut " + shortcut + " is not registered");
    }
    Status remove_all() override { return {}; }
    Status watch(KeyPressWatcher watcher) override { return watcher ? fail(reason_) : Status{}; }

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

}  // namespace ruvo::platform::gtk
