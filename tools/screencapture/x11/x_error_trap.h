#pragma once
#include <X11/Xlib.h>

// Catches the X errors of the requests made while it lives, on a display
// that may be GDK's too: pending requests are flushed first so that none of
// their errors land here, and the handler before it comes back at the end.
// One at a time.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        caught_ = 0;
        previous_ = XSetErrorHandler(&XErrorTrap::note);
    }
    ~XErrorTrap() {
        if (!ended_) end();
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The first error code since the trap was set, or 0.
    int end() {
        XSync(dpy_, False);
        XSetErrorHandler(previous_);
        ended_ = true;
        return caught_;
    }

private:
    static int note(Display*, XErrorEvent* event) {
        if (caught_ == 0) caught_ = event->error_code;
        return 0;
    }

    Display* dpy_;
    XErrorHandler previous_ = nullptr;
    bool ended_ = false;
    static inline int caught_ = 0;  // X calls its handler with no context of ours
};
