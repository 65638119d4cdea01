/*
 * Assembles the GTK platform: one object owns the shell, keychain, screen and front-app parts and
 * hands out a Platform that refers to them.
 */
#include "platform/gtk/gtk_platform.h"

#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/secret_keychain.h"
#include "platform/gtk/x11_desktop.h"

namespace ruvo::platform {

namespace {

class Desktop final : public GtkPlatform {
public:
    // shell_ is declared first, so it is built before screen_ and front_app_ take its queue.
    explicit Desktop(GtkPlatformOptions options)
        : shell_(std::move(options.extra_pages)), screen_(shell_.queue()), front_app_(shell_.queue()) {}

    Platform platform() override { return Platform{shell_, keychain_, screen_, front_app_}; }

private:
    gtk::GtkShell shell_;
    gtk::SecretKeychain keychain_;
    gtk::X11Screen screen_;
    gtk::X11FrontApp front_app_;
};

}  // namespace

std::unique_ptr<GtkPlatform> make_gtk_platform(GtkPlatformOptions options) {
    return std::make_unique<Desktop>(std::move(options));
}

}  // namespace ruvo::platform
