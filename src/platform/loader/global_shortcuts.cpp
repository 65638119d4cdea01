#include "platform/gtk/global_shortcuts.h"

#include "platform/gtk/gerror_text.h"
#include "platform/wayland/portal_shortcuts.h"
#include "platform/x11/x11_includes.h"
#include "platform/x11/x11_shortcuts.h"

namespace ruvo::platform::gtk {

std::unique_ptr<GlobalShortcuts> make_global_shortcuts(GdkDisplay* display) {
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) return std::make_unique<X11Shortcuts>();
    // Without a session bus the portal is out of reach: the backend then
    // refuses every shortcut with that reason.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    const std::string why = bus == nullptr ? take_message(error) : std::string();
    auto shortcuts = std::make_unique<PortalShortcuts>(bus, why);
    if (bus != nullptr) g_object_unref(bus);
    return shortcuts;
}

}  // namespace ruvo::platform::gtk
