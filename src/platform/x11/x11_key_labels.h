#pragma once
// What the X11 keyboard layout prints on the physical keys that shortcuts
// name: read through XKB when the display opens and again after every change
// of the keymap (another layout, a second keyboard), so that a shortcut's
// label names the key as the user's keyboard shows it.
#include <gdk/gdk.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/gtk/key_labels.h"

namespace ruvo::platform::gtk {

class X11KeyLabels final : public KeyLabels {
public:
    // Main thread, on an X11 display.
    explicit X11KeyLabels(GdkDisplay* display);
    ~X11KeyLabels();
    X11KeyLabels(const X11KeyLabels&) = delete;
    X11KeyLabels& operator=(const X11KeyLabels&) = delete;

    // Any thread: the first-level character of the key in the current group,
    // upper-cased; none for keys that print nothing there.
    std::optional<std::string> printed(const std::string& code) const override;
    // Main thread: runs after each change, once the new labels are in.
    void on_change(std::function<void()> handler) override;

private:
    static void on_keys_changed(GdkKeymap* keymap, gpointer self);
    void read();

    GdkDisplay* display_;
    GdkKeymap* keymap_ = nullptr;
    gulong keys_changed_ = 0;
    std::function<void()> handler_;
    mutable std::mutex mu_;
    std::map<std::string, std::string> printed_;
};

}  // namespace ruvo::platform::gtk
