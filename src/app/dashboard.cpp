/*
 * Opens the screen-access settings pane, and opens the dashboard only when its configured address
 * is a web link.
 */
#include "app/dashboard.h"

#include "support/web_link.h"

namespace ruvo {

void open_permission_settings(App& app) { (void)app.shell.open_url(PERMISSION_SETTINGS_URL); }

void open_dashboard(App& app) {
    if (is_web_link(app.settings.dashboard_url)) (void)app.shell.open_url(app.settings.dashboard_url);
}

}  // namespace ruvo
