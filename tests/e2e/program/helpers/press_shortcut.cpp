// press-shortcut [--hold MS] KEYSYM MODIFIER...: presses a key combination
// once through the XTest extension, as a person would (modifiers down, key
// down, key up, modifiers up), and prints the monotonic clock in nanoseconds
// read just before the key went down. --hold keeps the modifiers down for MS
// milliseconds before the key, as a person's fingers do.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    long hold_ms = 0;
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0) {
        hold_ms = std::atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: press-shortcut [--hold MS] KEYSYM [shift|control|alt|super]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "press-shortcut: cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "press-shortcut: the X server has no XTest\n");
        return 1;
    }
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode key = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (key == 0) {
        std::fprintf(stderr, "press-shortcut: no key for %s\n", argv[1]);
        return 1;
    }
    std::vector<KeyCode> modifiers;
    for (int i = 2; i < argc; ++i) {
        KeySym modifier = NoSymbol;
        if (std::strcmp(argv[i], "shift") == 0) modifier = XK_Shift_L;
        else if (std::strcmp(argv[i], "control") == 0) modifier = XK_Control_L;
        else if (std::strcmp(argv[i], "alt") == 0) modifier = XK_Alt_L;
        else if (std::strcmp(argv[i], "super") == 0) modifier = XK_Super_L;
        const KeyCode code = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
        if (code == 0) {
            std::fprintf(stderr, "press-shortcut: unknown modifier %s\n", argv[i]);
            return 2;
        }
        modifiers.push_back(code);
    }

    for (const KeyCode code : modifiers) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    if (hold_ms > 0) {
        const timespec hold{hold_ms / 1000, (hold_ms % 1000) * 1000000};
        nanosleep(&hold, nullptr);
    }
    timespec pressed{};
    clock_gettime(CLOCK_MONOTONIC, &pressed);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("%lld\n", static_cast<long long>(pressed.tv_sec) * 1000000000LL + pressed.tv_nsec);
    return 0;
}
