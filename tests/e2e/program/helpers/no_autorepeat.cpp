// no-autorepeat: turns the X server's key autorepeat off, so that a key held
// down by a test gives exactly one press, whatever the time it is held.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no-autorepeat: cannot open the display\n");
        return 1;
    }
    XKeyboardControl control{};
    control.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
