#pragma once
// The one place that decides which desktop the program's windows live in:
// it opens GTK's display (Wayland where the session names one, else X11, or
// the one a test forces) and returns that session's desktop. The programs
// the program starts are told the choice; none of them guesses it.
#include <memory>

#include "platform/gtk/desktop.h"
#include "platform/gtk/main_queue.h"

namespace ruvo::platform::gtk {

// Main thread, once: opens the display. The desktop, or why no display could
// be opened.
Result<std::unique_ptr<Desktop>> open_desktop(MainQueue& queue);

}  // namespace ruvo::platform::gtk
