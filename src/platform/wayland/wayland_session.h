#pragma once
// The Wayland desktop: global shortcuts through the desktop portal, the
// clipboard handed to wl-copy while no window of the program has the focus,
// overlays as layer surfaces where the compositor has the layer-shell
// protocol. What Wayland keeps from its clients (the pointer's position
// outside their windows, the front application, keyboard grabs, a tray
// window's name) are null parts that say why.
#include <memory>
#include <string>

#include "platform/gtk/desktop.h"
#include "platform/wayland/layer_overlay.h"
#include "platform/wayland/wayland_desktop.h"

namespace ruvo::platform::gtk {

class WaylandDesktop final : public Desktop {
public:
    // Overlays as the compositor allows (layer surfaces where it has the
    // layer-shell protocol), or as `overlays` places them.
    explicit WaylandDesktop(GdkDisplay* display);
    WaylandDesktop(GdkDisplay* display, std::unique_ptr<OverlayPlacement> overlays);

    Screen& screen() override { return screen_; }
    FrontApp& front_app() override { return front_app_; }
    std::unique_ptr<GlobalShortcuts> global_shortcuts() override;
    // The program reads no keyboard layout on Wayland: labels from the table.
    std::unique_ptr<KeyLabels> key_labels() override { return std::make_unique<NullKeyLabels>(); }
    std::optional<Status> hand_over_text(const std::string& text, bool window_focused) override;
    std::optional<Status> hand_over_image(GdkPixbuf* picture, bool window_focused) override;
    bool place_overlay(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) override {
        return overlays_->place(window, area, takes_keyboard);
    }
    // A Wayland compositor always composites: the desktop shows through,
    // except where an overlay needs a picture and its caller could not take
    // one: a plain grey then stands in, never black.
    cairo_surface_t* see_through_backdrop(const GdkRectangle& area) override;
    bool overlay_needs_backdrop(const GdkRectangle& area) override;
    // The overlay's layer surface asks the compositor for the keyboard
    // itself; a client cannot grab it.
    bool grab_keyboard(GtkWidget*) override { return false; }
    void present(GtkWindow* window) override { gtk_window_present(window); }
    // Wayland tells no client where the pointer is outside its own windows:
    // callers fall back to the primary monitor.
    Result<Point> pointer_position() override { return fail(no_pointer_reason); }
    // A Wayland desktop has no XEmbed tray: GTK's tray icon has no window
    // there (and complains of it at every change).
    GtkStatusIcon* new_tray_icon(const char*) override { return nullptr; }

    static constexpr const char* no_pointer_reason = "the pointer's position is not known";

private:
    std::string display_name_;
    WaylandScreen screen_;
    WaylandFrontApp front_app_;
    std::unique_ptr<OverlayPlacement> overlays_;
};

}  // namespace ruvo::platform::gtk
