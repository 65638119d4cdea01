#pragma once
// The clipboard of a Wayland session while the program may have no focused
// window. A Wayland compositor takes a new selection only from a client that
// has just had input, which a capture started from a shortcut or the tray
// never has. wl-copy (wl-clipboard) sets it through the compositor's
// data-control protocol where there is one (wlroots compositors, KDE), else
// through a short-lived surface of its own that takes the focus, and then
// serves it from a process of its own until another client takes the
// clipboard, so the copy also outlives the program.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"

namespace ruvo::platform::gtk {

// Main thread or any other. Puts `data` on the clipboard as `mime_type`,
// passing it to wl-copy on its standard input; waits for wl-copy to have
// taken the clipboard (a few milliseconds), at most a few seconds. wl-copy is
// told the Wayland display the program opened (`wayland_display`), not left
// to find one. Nothing when wl-copy is not installed.
std::optional<Status> copy_with_wl_copy(const std::string& mime_type, std::span<const unsigned char> data,
                                        const std::string& wayland_display);

// Main thread. What a desktop on the Wayland session `wayland_display` does
// to put text or a picture (sent on as PNG) on the clipboard: wl-copy, else
// nothing, and GTK's own clipboard does it where a window of the program has
// the focus (`window_focused`), the only client a compositor takes it from;
// else why it cannot be done.
std::optional<Status> hand_over_text_to_wayland(const std::string& wayland_display, const std::string& text,
                                                bool window_focused);
std::optional<Status> hand_over_image_to_wayland(const std::string& wayland_display, GdkPixbuf* picture,
                                                 bool window_focused);

// The same, with the program to run named: for tests. An empty
// `wayland_display` leaves the program the one in the environment.
Status copy_with_program(const std::string& program, const std::string& mime_type,
                         std::span<const unsigned char> data, unsigned timeout_ms,
                         const std::string& wayland_display = {});

}  // namespace ruvo::platform::gtk
