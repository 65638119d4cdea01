// grab-key KEYSYM MODIFIER... [-- COMMAND...]: another X client that holds a
// key combination (the modifiers are shift, control, alt, super), as a
// program that took the shortcut first would. It prints "grabbed" once the
// grab stands and "pressed" for every press it receives, until it is ended.
// With a COMMAND it also starts that at every press, without waiting for it:
// the least that any program with a global shortcut has to do.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <signal.h>
#include <spawn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

extern char** environ;

namespace {

int grab_error = 0;
int on_error(Display*, XErrorEvent* event) {
    grab_error = event->error_code;
    return 0;
}

// Which ModN bit a modifier key sits on.
unsigned modifier_of(Display* display, KeySym keysym, unsigned fallback) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0 && code != 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == code) mask = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: grab-key KEYSYM [shift|control|alt|super]... [-- COMMAND...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "grab-key: cannot open the display\n");
        return 1;
    }
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        std::fprintf(stderr, "grab-key: no key for %s\n", argv[1]);
        return 1;
    }
    unsigned modifiers = 0;
    char** command = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            if (i + 1 < argc) command = argv + i + 1;
            break;
        }
        if (std::strcmp(argv[i], "shift") == 0) modifiers |= ShiftMask;
        else if (std::strcmp(argv[i], "control") == 0) modifiers |= ControlMask;
        else if (std::strcmp(argv[i], "alt") == 0) modifiers |= modifier_of(display, XK_Alt_L, Mod1Mask);
        else if (std::strcmp(argv[i], "super") == 0) modifiers |= modifier_of(display, XK_Super_L, Mod4Mask);
        else {
            std::fprintf(stderr, "grab-key: unknown modifier %s\n", argv[i]);
            return 2;
        }
    }
    signal(SIGCHLD, SIG_IGN);  // the started commands are not waited for
    const unsigned num_lock = modifier_of(display, XK_Num_Lock, Mod2Mask);
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(on_error);
    for (const unsigned locks : {0u, unsigned(LockMask), num_lock, LockMask | num_lock}) {
        XGrabKey(display, keycode, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    if (grab_error != 0) {
        std::fprintf(stderr, "grab-key: the grab failed (X error %d)\n", grab_error);
        return 1;
    }
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            pid_t child = 0;
            if (command != nullptr && posix_spawn(&child, command[0], nullptr, nullptr, command, environ) != 0) {
                std::fprintf(stderr, "grab-key: cannot start %s\n", command[0]);
            }
            std::printf("pressed\n");
            std::fflush(stdout);
        }
    }
}
