#pragma once
// One of the program's windows: a GTK toplevel holding a web view that shows one
// of the program's own pages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "platform/gtk/desktop.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

struct WebWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Called for the window's close request (true keeps it open) and destruction.
    std::function<bool(WebWindow&, WindowEvent)> on_event;
    // Per state event: the payload the page was given last, and the one held
    // back while the window was hidden.
    std::map<std::string, std::string> state_given;
    std::map<std::string, std::string> state_held;
};

// A label is one lower-case word (letters, digits, '-' and '_').
bool is_valid_label(const std::string& label);

// Builds and (when options.visible) shows the window on `desktop`, which
// outlives it; the caller owns the result and must keep it until the window's
// Destroyed event.
Result<std::unique_ptr<WebWindow>> open_web_window(const WindowOptions& options, GtkApplication* app,
                                                   WebKitWebContext* context, Desktop& desktop,
                                                   std::function<bool(WebWindow&, WindowEvent)> on_event);

// Brings the window forward and gives it the keyboard focus. A window whose
// page is still loading does so once the page has loaded.
void present_window(GtkWindow* window);

// Shows the window (one still loading its page shows once it has loaded);
// hiding also drops a show that waits for the page.
void show_window(GtkWindow* window);
void hide_window(GtkWindow* window);

}  // namespace ruvo::platform::gtk
