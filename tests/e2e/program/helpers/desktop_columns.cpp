// desktop-columns RRGGBB RRGGBB: paints the desktop (the root window) with
// 16-pixel columns of the two colours, the way a wallpaper setter does: the
// picture stays after this client ends, and _XROOTPMAP_ID names it, so a
// compositing manager draws it too.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool colour(const char* text, unsigned long& pixel) {
    char* end = nullptr;
    pixel = std::strtoul(text, &end, 16);
    return std::strlen(text) == 6 && end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long even = 0, odd = 0;
    if (argc != 3 || !colour(argv[1], even) || !colour(argv[2], odd)) {
        std::fprintf(stderr, "usage: desktop-columns RRGGBB RRGGBB\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "desktop-columns: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    // The picture outlives this connection.
    XSetCloseDownMode(display, RetainPermanent);
    const Pixmap picture = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, picture, 0, nullptr);
    for (int x = 0; x < width; x += 16) {
        XSetForeground(display, gc, (x / 16) % 2 == 0 ? even : odd);
        XFillRectangle(display, picture, gc, x, 0, 16, height);
    }
    XFreeGC(display, gc);
    XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&picture), 1);
    XSetWindowBackgroundPixmap(display, root, picture);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
