/*
 * Hands clipboard text and images to the Wayland session named at construction, passing along
 * whether the window has focus, since the compositor will not take them from X.
 */
#include "platform/loader/xwayland_desktop.h"

#include "platform/wayland/wayland_clipboard.h"

namespace ruvo::platform::gtk {

std::optional<Status> XwaylandDesktop::hand_over_text(const std::string& text, bool window_focused) {
    return hand_over_text_to_wayland(wayland_display_, text, window_focused);
}

std::optional<Status> XwaylandDesktop::hand_over_image(GdkPixbuf* picture, bool window_focused) {
    return hand_over_image_to_wayland(wayland_display_, picture, window_focused);
}

}  // namespace ruvo::platform::gtk
