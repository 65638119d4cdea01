#pragma once
#include <string>

#include "app/app.h"

namespace ruvo {

// The tray icon's settings and menu, in display order.
platform::TraySpec tray_spec();

// Builds the tray icon with its menu; the capture items' ids go to tray_items.
Result<TrayItems> build_tray(App& app);

// The menu's handler: starts a capture, shows the main window, or quits.
void on_tray_menu_event(App& app, const std::string& id);

}  // namespace ruvo
