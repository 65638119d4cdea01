#include "e2e/screencapture/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ruvo::test {

struct XScreen::Impl {
    Display* x = nullptr;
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
