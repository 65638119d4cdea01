#include "capture/overlay_window.h"

#include "app/shell_config.h"

namespace ruvo {

namespace {

platform::WindowOptions overlay_options(const Overlay& overlay) {
    platform::WindowOptions o;
    o.label = overlay.label;
    o.page = overlay.page;
    o.title = PRODUCT_NAME;  // never shown: the window has no title bar
    o.x = overlay.rect.x;
    o.y = overlay.rect.y;
    o.width = overlay.rect.width;
    o.height = overlay.rect.height;
    o.resizable = false;
    o.decorations = false;
    o.always_on_top = true;
    o.all_workspaces = true;
    o.shadow = false;
    // The first click starts a drag in the page instead of only activating the window.
    o.accept_first_mouse = true;
    o.transparent = overlay.transparent;
    o.focused = overlay.focused;
    return o;
}

}  // namespace

Status open_overlay_window(App& app, const Overlay& overlay) {
    // A stale overlay of this label goes first; the shell's destroy raises no close request.
    if (app.shell.window_exists(overlay.label)) (void)app.shell.destroy_window(overlay.label);
    if (auto built = app.shell.build_window(overlay_options(overlay)); !built) return built;
    app.shell.post([&app, label = overlay.label] { (void)app.shell.raise_overlay(label); });
    return {};
}

}  // namespace ruvo
