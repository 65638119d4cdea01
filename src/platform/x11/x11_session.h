#pragma once
// The X11 desktop: key grabs for global shortcuts, the screen and the front
// application through Xlib, the compositor check and the frozen background
// for see-through windows, the server time for the focus, the keyboard grab
// for overlays, the pointer's position and the XEmbed tray window's name.
// GTK's own clipboard serves the X selection, and the window manager places
// overlays where the program moves them.
#include "platform/gtk/desktop.h"
#include "platform/gtk/main_queue.h"
#include "platform/x11/x11_desktop.h"

namespace ruvo::platform::gtk {

class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(MainQueue& queue) : screen_(queue), front_app_(queue) {}

    Screen& screen() override { return screen_; }
    FrontApp& front_app() override { return front_app_; }
    std::unique_ptr<GlobalShortcuts> global_shortcuts() override;
    std::unique_ptr<KeyLabels> key_labels() override;
    std::optional<Status> hand_over_text(const std::string&, bool) override { return std::nullopt; }
    std::optional<Status> hand_over_image(GdkPixbuf*, bool) override { return std::nullopt; }
    bool place_overlay(GtkWindow*, const GdkRectangle&, bool) override { return false; }
    cairo_surface_t* see_through_backdrop(const GdkRectangle& area) override;
    // Where a picture is needed, see_through_backdrop takes it in the moment.
    bool overlay_needs_backdrop(const GdkRectangle&) override { return false; }
    bool grab_keyboard(GtkWidget* overlay) override;
    void present(GtkWindow* window) override;
    Result<Point> pointer_position() override;
    GtkStatusIcon* new_tray_icon(const char* name) override;

private:
    X11Screen screen_;
    X11FrontApp front_app_;
};

}  // namespace ruvo::platform::gtk
