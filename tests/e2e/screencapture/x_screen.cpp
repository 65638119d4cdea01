#include "e2e/screencapture/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ruvo::test {

struct XScreen::Impl {
    Display* x = nullptr;
    Window settings_owner = None;
};

namespace {
unsigned long pixel_of(const Rgb& c) {
    return (static_cast<unsigned long>(c[0]) << 16) | (static_cast<unsigned long>(c[1]) << 8) | c[2];
}
}  // namespace

XScreen::XScreen(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->x = XOpenDisplay(display.c_str());
}

XScreen::~XScreen() {
    if (impl_->x) XCloseDisplay(impl_->x);
}

bool XScreen::ok() const { return impl_->x != nullptr; }

void XScreen::set_background(const Rgb& colour) {
    Display* x = impl_->x;
    const Window root = DefaultRootWindow(x);
    XSetWindowBackground(x, root, pixel_of(colour));
    XClearWindow(x, root);
    XSync(x, False);
}

void XScreen::add_panel(int px, int py, int width, int height, const Rgb& colour) {
    Display* x = impl_->x;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = pixel_of(colour);
    const Window panel = XCreateWindow(x, DefaultRootWindow(x), px, py, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(x, panel);
    XSync(x, False);
}

void XScreen::publish_xsettings(const std::string& table) {
    withdraw_xsettings();
    Display* x = impl_->x;
    const Atom selection = XInternAtom(x, "_XSETTINGS_S0", False);
    const Atom settings = XInternAtom(x, "_XSETTINGS_SETTINGS", False);
    const Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(x, owner, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(table.data()), static_cast<int>(table.size()));
    XSetSelectionOwner(x, selection, owner, CurrentTime);
    XSync(x, False);
    impl_->settings_owner = owner;
}

void XScreen::withdraw_xsettings() {
    if (impl_->settings_owner == None) return;
    XDestroyWindow(impl_->x, impl_->settings_owner);  // the selection goes with its owner
    XSync(impl_->x, False);
    impl_->settings_owner = None;
}

bool XScreen::window_shown(const std::string& name) {
    Display* x = impl_->x;
    Window root_ret = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    bool found = false;
    if (!XQueryTree(x, DefaultRootWindow(x), &root_ret, &parent, &children, &n)) return false;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char* window_name = nullptr;
        if (XFetchName(x, children[i], &window_name) && window_name) {
            XWindowAttributes attrs{};
            found = name == window_name && XGetWindowAttributes(x, children[i], &attrs) && attrs.map_state == IsViewable;
            XFree(window_name);
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace ruvo::test
