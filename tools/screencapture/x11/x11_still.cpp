#include "x11/x11_still.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "x11/x_error_trap.h"
// Xlib's macro `Status` would turn every ruvo::Status after it into an int.
#undef Status

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/probe/xwayland_probe.h"
#include "png_writer.h"
#include "x11/x11_grab.h"
#include "x11/xsettings.h"

namespace {

StillOutcome still_failed(std::string why) { return {StillOutcome::Failed, std::move(why)}; }
StillOutcome still_needs_desktop(std::string why) { return {StillOutcome::NeedsDesktop, std::move(why)}; }

struct DisplayCloser {
    void operator()(Display* dpy) const { XCloseDisplay(dpy); }
};

// The X settings manager's table, or none when no manager runs (or it left
// while we asked).
std::optional<std::string> xsettings_table(Display* dpy) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(dpy));
    const Atom selection_atom = XInternAtom(dpy, selection.c_str(), False);
    const Atom settings_atom = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    XErrorTrap trap(dpy);
    const Window manager = XGetSelectionOwner(dpy, selection_atom);
    if (manager == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(dpy, manager, settings_atom, 0, 0x7fffffff, False, settings_atom, &type,
                                       &format, &items, &after, &data);
    std::optional<std::string> table;
    if (got == Success && data != nullptr && type == settings_atom && format == 8)
        table.emplace(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    if (trap.end() != 0) return std::nullopt;
    return table;
}

// GDK's window scale on X11: GDK_SCALE when set (0 or text counts as 1),
// else the settings manager's "Gdk/WindowScalingFactor", else 1. None when
// the value is one GDK would take but we cannot vouch for.
ruvo::Result<int> gdk_like_scale(Display* dpy) {
    if (const char* fixed = std::getenv("GDK_SCALE")) {
        const long scale = std::atol(fixed);
        if (scale == 0) return 1;
        if (scale < 0 || scale > 64) return ruvo::fail("GDK_SCALE is out of range");
        return static_cast<int>(scale);
    }
    const auto table = xsettings_table(dpy);
    if (!table) return 1;
    const auto factor = xsettings_integer(*table, "Gdk/WindowScalingFactor");
    if (!factor) return ruvo::fail(factor.error());
    if (!*factor) return 1;
    if (**factor < 1 || **factor > 64) return ruvo::fail("the desktop's scale is out of range");
    return **factor;
}

// The monitor GDK calls primary (RandR 1.5's monitors, as GDK reads them):
// the one marked primary, or the only one. Several with none marked: GDK
// has its own preferences then, so that case goes to the full tool.
ruvo::Result<PixelRect> primary_monitor(Display* dpy, int scale) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5))
        return ruvo::fail("the X server lists no monitors (RandR 1.5)");
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    const std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> owned(monitors, &XRRFreeMonitors);
    if (monitors == nullptr || count <= 0) return ruvo::fail("the X server lists no monitors");
    const XRRMonitorInfo* chosen = count == 1 ? &monitors[0] : nullptr;
    for (int i = 0; i < count && chosen == nullptr; ++i)
        if (monitors[i].primary) chosen = &monitors[i];
    if (chosen == nullptr) return ruvo::fail("several monitors and none of them primary");
    // GDK keeps monitors in points, whole ones: the pixels are those points at the scale.
    return PixelRect{chosen->x / scale * scale, chosen->y / scale * scale, chosen->width / scale * scale,
                     chosen->height / scale * scale};
}

StillOutcome x11_target(Display* dpy, const Options& o, PixelRect& target) {
    // Xwayland shows nothing of the Wayland desktop; the full tool says so.
    if (ruvo::platform::x11::is_xwayland(dpy)) return still_needs_desktop("the X display is Xwayland's");
    const PixelRect root = root_rect(dpy);
    PixelRect wanted = root;
    if (o.rect || o.main_monitor) {
        const auto scale = gdk_like_scale(dpy);
        if (!scale) return still_needs_desktop(scale.error());
        if (o.rect) {
            wanted = to_physical(*o.rect, *scale);
        } else {
            const auto monitor = primary_monitor(dpy, *scale);
            if (!monitor) return still_needs_desktop(monitor.error());
            wanted = *monitor;
        }
    }
    target = intersect(wanted, root);
    if (target.width <= 0 || target.height <= 0) return still_failed("the rectangle lies outside the screen");
    return {StillOutcome::Written, {}};
}

}  // namespace

StillOutcome x11_still_capture(const Options& o) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return still_failed("cannot open the display");
    PixelRect on_screen;
    if (StillOutcome target = x11_target(display.get(), o, on_screen); target.kind != StillOutcome::Written)
        return target;
    auto image = grab_root(display.get(), on_screen);
    if (!image) return still_failed(image.error());
    if (auto written = write_png_file(o.output, *image); !written) return still_failed(written.error());
    return {StillOutcome::Written, {}};
}

StillOutcome x11_recording_target(const Options& o, PixelRect& target) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return still_failed("cannot open the display");
    return x11_target(display.get(), o, target);
}
