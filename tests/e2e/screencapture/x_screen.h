#pragma once
// What the tests do on the X server themselves, kept apart from the test code
// because Xlib's macros (None, Status, Bool) clash with everything else.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ruvo::test {

using Rgb = std::array<std::uint8_t, 3>;

class XScreen {
public:
    // Connects to `display`; ok() says whether that worked.
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const;
    // A solid root background, as xsetroot -solid paints it.
    void set_background(const Rgb& colour);
    // A borderless window of one colour that no window manager moves.
    void add_panel(int x, int y, int width, int height, const Rgb& colour);
    // Acts as the X settings manager of screen 0 with this table (the bytes
    // of _XSETTINGS_SETTINGS) until withdraw_xsettings or the end.
    void publish_xsettings(const std::string& table);
    void withdraw_xsettings();
    // Whether a viewable top-level window has this name.
    bool window_shown(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
