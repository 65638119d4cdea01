#pragma once
// The program's overlays (borderless, always-on-top windows at a place of
// their caller's choosing) on a Wayland desktop, where a client may neither
// place its windows nor keep them above others. Where the compositor has the
// layer-shell protocol (wlroots compositors such as sway, KDE, Hyprland) an
// overlay becomes a surface of its topmost layer, above panels and full-screen
// windows: one that covers a monitor goes on the output the user is on, which
// the compositor chooses (the caller asks the window's monitor once it is
// shown); a smaller one on the monitor under it, at its place. Elsewhere
// (GNOME) a smaller overlay is an ordinary borderless window where the desktop
// puts it, and one that covers a monitor is made full-screen on that monitor:
// the only way such a window lands exactly on the monitor (GNOME puts an
// ordinary one below its top bar, and a client never learns where). GNOME
// paints a full-screen window's see-through parts black, so such an overlay
// needs a picture of the monitor painted behind its page.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace ruvo::platform::gtk {

// The monitor index and the overlay's offset inside it.
struct OverlayPlace {
    int monitor = 0;
    int left = 0;  // logical points from the monitor's left edge
    int top = 0;   // and from its top edge
    bool covers_monitor = false;
};

// Where `area` (logical points of the desktop) lies among `monitors` (their
// logical geometry, in GDK's order): on the monitor under its centre, else on
// the one under its top-left corner, else on the first. Nothing without monitors.
std::optional<OverlayPlace> overlay_place(const GdkRectangle& area, const GdkRectangle* monitors, int count);

// How the Wayland desktop places overlays, chosen once for the compositor.
class OverlayPlacement {
public:
    virtual ~OverlayPlacement() = default;
    // Main thread, before the window is first shown and after its page is in
    // it: makes the window such an overlay at `area`; one that `takes_keyboard` gets every key while it is
    // shown, the others none. True: nothing is left for the caller to place.
    virtual bool place(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) = 0;
    // Main thread: whether a see-through overlay at `area` (logical points of
    // the desktop) shows the screen under it only as a picture painted behind
    // its page.
    virtual bool needs_backdrop(GdkDisplay* display, const GdkRectangle& area) = 0;
};

// Main thread, with the Wayland display open: layer surfaces where the
// compositor has the layer-shell protocol, else ordinary windows (the null
// part, which says why).
std::unique_ptr<OverlayPlacement> make_overlay_placement();

// Without layer shell: a smaller overlay is an ordinary borderless window
// where the desktop puts it; one that covers a monitor is full-screen on that
// monitor and needs the monitor's picture behind its page.
class WindowOverlays final : public OverlayPlacement {
public:
    bool place(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) override;
    bool needs_backdrop(GdkDisplay* display, const GdkRectangle& area) override;
    static constexpr const char* reason =
        "the compositor has no layer-shell protocol: overlays are ordinary or full-screen windows";
};

}  // namespace ruvo::platform::gtk
