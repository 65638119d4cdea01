#pragma once
#include "app/app.h"

namespace ruvo {

// The privacy pane of the system settings, where screen access is granted.
inline constexpr const char* PERMISSION_SETTINGS_URL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

// Both open their page with the default handler; a failure to open is ignored.
void open_permission_settings(App& app);
void open_dashboard(App& app);

}  // namespace ruvo
