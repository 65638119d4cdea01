#pragma once
// The program's windows on Xwayland, the X server of a Wayland desktop (the
// user asked for X11 with GDK_BACKEND=x11): the X11 desktop for windows, keys
// and overlays, the Wayland session for what X cannot reach there. Rootless
// Xwayland sees none of the desktop (its root window is black), so the
// screenshot tool is told the Wayland session and the see-through overlays
// paint no picture of X's screen: the compositor shows the desktop through
// them. The compositor takes the clipboard only from a focused client, not
// from X: wl-copy hands it over, as on Wayland itself. Nor does Xwayland know
// where the pointer is.
#include <memory>
#include <string>

#include "platform/gtk/desktop.h"
#include "platform/x11/x11_session.h"

namespace ruvo::platform::gtk {

class XwaylandDesktop final : public Desktop {
public:
    // `wayland_display`: the Wayland session's display name for wl-copy, or
    // empty to leave it to the environment.
    XwaylandDesktop(MainQueue& queue, std::string wayland_display)
        : x11_(queue), wayland_display_(std::move(wayland_display)) {}

    Screen& screen() override { return x11_.screen(); }
    FrontApp& front_app() override { return x11_.front_app(); }
    std::unique_ptr<GlobalShortcuts> global_shortcuts() override { return x11_.global_shortcuts(); }
    std::unique_ptr<KeyLabels> key_labels() override { return x11_.key_labels(); }
    std::optional<Status> hand_over_text(const std::string& text, bool window_focused) override;
    std::optional<Status> hand_over_image(GdkPixbuf* picture, bool window_focused) override;
    bool place_overlay(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) override {
        return x11_.place_overlay(window, area, takes_keyboard);
    }
    cairo_surface_t* see_through_backdrop(const GdkRectangle&) override { return nullptr; }
    bool overlay_needs_backdrop(const GdkRectangle&) override { return false; }
    bool grab_keyboard(GtkWidget* overlay) override { return x11_.grab_keyboard(overlay); }
    void present(GtkWindow* window) override { x11_.present(window); }
    // Xwayland learns where the pointer is only while it is over an X
    // window: what it says may be long out of date. Callers fall back to the
    // primary monitor, as on Wayland.
    Result<Point> pointer_position() override { return fail("the pointer's position is not known"); }
    GtkStatusIcon* new_tray_icon(const char* name) override { return x11_.new_tray_icon(name); }

private:
    X11Desktop x11_;
    std::string wayland_display_;
};

}  // namespace ruvo::platform::gtk
