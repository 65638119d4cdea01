// Shortcut strings as the desktop portal's triggers, and reading back the
// trigger a desktop says it bound.
#include <gtest/gtest.h>

#include "platform/wayland/portal_trigger.h"

namespace ruvo::platform::gtk {
namespace {

std::string trigger_of(const std::string& shortcut) {
    auto combo = parse_shortcut(shortcut);
    if (!combo) return "unreadable: " + combo.error();
    return portal_trigger(*combo).value_or("no trigger");
}

TEST(PortalTrigger, ModifiersInTheirOrderThenTheKeysymName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Alt+Shift+KeyS", "ALT+SHIFT+s"},
        {"Shift+Alt+KeyS", "ALT+SHIFT+s"},
        {"Super+Shift+Alt+Control+KeyS", "CTRL+ALT+SHIFT+LOGO+s"},
        {"Control+Digit5", "CTRL+5"},
        {"F5", "F5"},
        {"Shift+F24", "SHIFT+F24"},
        {"PrintScreen", "Print"},
        {"Alt+ArrowUp", "ALT+Up"},
        {"Control+Quote", "CTRL+apostrophe"},
        {"Control+Numpad7", "CTRL+KP_7"},
        {"Alt+PageDown", "ALT+Page_Down"},
    };
    for (const auto& [shortcut, trigger] : cases) EXPECT_EQ(trigger_of(shortcut), trigger) << shortcut;
}

TEST(PortalTrigger, TheSameTriggerInADesktopsOwnWords) {
    const char* same[] = {"ALT+SHIFT+s", "Shift+Alt+S", "alt+shift+s", "<Alt><Shift>s", "<Shift><Alt>S",
                          "Mod1+Shift+s"};
    for (const char* described : same) EXPECT_TRUE(same_trigger("ALT+SHIFT+s", described)) << described;
    EXPECT_TRUE(same_trigger("CTRL+ALT+SHIFT+LOGO+s", "Meta+Ctrl+Alt+Shift+S"));
    EXPECT_TRUE(same_trigger("CTRL+Page_Down", "Control+page_down"));
}

TEST(PortalTrigger, OtherKeysOrModifiersAreAnotherTrigger) {
    const char* other[] = {
        "ALT+s",            // a modifier less
        "CTRL+ALT+SHIFT+s", // a modifier more
        "ALT+SHIFT+d",      // another key
        "ALT+SHIFT",        // no key
        "",                 // nothing bound
        "Hyper+Alt+Shift+s" // a word that is no modifier
    };
    for (const char* described : other) EXPECT_FALSE(same_trigger("ALT+SHIFT+s", described)) << described;
}

}  // namespace
}  // namespace ruvo::platform::gtk
