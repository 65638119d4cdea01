#include "platform/x11/probe/xwayland_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string_view>

namespace ruvo::platform::x11 {

namespace {

bool has_xwayland_outputs(Display* display) {
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output == nullptr) continue;
        found = std::string_view(output->name, static_cast<std::size_t>(output->nameLen)).starts_with("XWAYLAND");
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return found;
}

}  // namespace

bool is_xwayland(Display* display) {
    if (display == nullptr) return false;
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    return has_xwayland_outputs(display);
}

bool default_display_is_xwayland() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool nested = is_xwayland(display);
    XCloseDisplay(display);
    return nested;
}

}  // namespace ruvo::platform::x11
