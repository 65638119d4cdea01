#include "capture/overlay_window.h"

#include <system_error>

#include "app/shell_config.h"
#include "capture/temp_files.h"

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

// The screenshot tool's picture of `rect`, for an overlay that shows the
// screen under it only as such a picture; empty when the tool fails (the
// shell then paints a plain stand-in).
Png picture_under(App& app, const ScreenRect& rect) {
    const auto path = temp_capture_path("png");
    if (!create_temp_file(path)) return {};
    Png picture;
    if (run_screencapture_region(app, {"-t", "png"}, rect, path)) {
        if (auto bytes = read_temp_file(path)) picture = std::move(*bytes);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return picture;
}

}  // namespace

Status open_overlay_window(App& app, const Overlay& overlay) {
    // A stale overlay of this label goes first; the shell's destroy raises no close request.
    if (app.shell.window_exists(overlay.label)) (void)app.shell.destroy_window(overlay.label);
    auto options = overlay_options(overlay);
    // Taken before the overlay exists, so that it shows the screen without it.
    if (app.shell.overlay_needs_backdrop(options)) options.backdrop = picture_under(app, overlay.rect);
    if (auto built = app.shell.build_window(options); !built) return built;
    app.shell.post([&app, label = overlay.label] { (void)app.shell.raise_overlay(label); });
    return {};
}

}  // namespace ruvo
