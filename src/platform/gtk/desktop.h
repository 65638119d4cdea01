#pragma once
// What differs between the desktop sessions the program's windows can live in
// (an X11 one, a Wayland one): one implementation per session (x11/,
// wayland/), chosen once by the loader when the display opens. The shared
// toolkit code holds the chosen one and never asks which session runs. Where
// a session lacks a facility, its part is a null one that says why.
#include <cairo.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/global_shortcuts.h"
#include "platform/gtk/key_labels.h"
#include "platform/gtk/main_queue.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Any thread: whether the screen can be read, and the application in front.
    virtual Screen& screen() = 0;
    virtual FrontApp& front_app() = 0;

    // Main thread, once this launch is the running program: the desktop's
    // global-shortcut facility.
    virtual std::unique_ptr<GlobalShortcuts> global_shortcuts() = 0;
    // Main thread, once this launch is the running program: what the current
    // keyboard layout prints on each key, kept up to date.
    virtual std::unique_ptr<KeyLabels> key_labels() = 0;

    // Main thread. Puts text or a picture on the clipboard where GTK's own
    // clipboard cannot (`window_focused`: whether a window of the program has
    // the keyboard focus); nothing where GTK's clipboard is to do it.
    virtual std::optional<Status> hand_over_text(const std::string& text, bool window_focused) = 0;
    virtual std::optional<Status> hand_over_image(GdkPixbuf* picture, bool window_focused) = 0;

    // Main thread, before an overlay (a borderless, always-on-top window at
    // `area`, logical points of the desktop, its page already in it) is first
    // shown: places it where the window manager would not; false leaves the
    // placing to the caller. The desktop may show one that covers a monitor
    // on another monitor (where the user is); the shell's window_monitor
    // tells which, once it is shown.
    // One that `takes_keyboard` gets every key while it is shown.
    virtual bool place_overlay(GtkWindow* window, const GdkRectangle& area, bool takes_keyboard) = 0;
    // Main thread, just before a see-through window at `area` shows: a picture
    // of the screen under it to paint behind its page where the desktop would
    // not show through; null where it does. Not asked for a window whose
    // caller gave it a picture.
    virtual cairo_surface_t* see_through_backdrop(const GdkRectangle& area) = 0;
    // Main thread: whether a see-through overlay at `area` shows the screen
    // under it only when its caller gives it a picture of that screen, taken
    // just before (where the desktop can take none itself in the moment).
    virtual bool overlay_needs_backdrop(const GdkRectangle& area) = 0;
    // Main thread, as a focused overlay maps: holds the keyboard for it where
    // the desktop lets a client do so; false when it holds nothing.
    virtual bool grab_keyboard(GtkWidget* overlay) = 0;
    // Main thread: shows the (realized) window if hidden, raises it and asks
    // for the keyboard focus.
    virtual void present(GtkWindow* window) = 0;

    // Main thread: where the pointer is, in physical pixels of the desktop.
    virtual Result<Point> pointer_position() = 0;

    // Main thread: a new XEmbed tray icon (the tray icon's fallback where no
    // StatusNotifier host runs) whose window carries `name`, which trays sort
    // and remember icons by; null where the desktop has no XEmbed tray.
    virtual GtkStatusIcon* new_tray_icon(const char* name) = 0;
};

// Opens the display and returns the desktop of the session it belongs to, or
// why no display could be opened. Main thread, once; the queue is the shell's.
using DesktopLoader = std::function<Result<std::unique_ptr<Desktop>>(MainQueue& queue)>;

}  // namespace ruvo::platform::gtk
