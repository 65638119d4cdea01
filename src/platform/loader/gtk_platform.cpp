/*
 * Fits the GTK shell to the platform interface. Backend owns the shell, the keychain and the
 * screen and front-app adapters, and hands out references to all four. The adapters ask the shell
 * for its desktop on every call, so they follow whichever desktop the loader opened.
 */
#include "platform/loader/gtk_platform.h"

#include "platform/gtk/secret_keychain.h"
#include "platform/loader/desktop_shell.h"

namespace ruvo::platform {

namespace {

// The screen and front application of the desktop the loader chose; before
// a display is open, no screen and no application.
class ChosenScreen final : public Screen {
public:
    explicit ChosenScreen(gtk::GtkShell& shell) : shell_(shell) {}
    // Before a display is open the desktop is null, and access counts as not granted.
    bool preflight_access() override {
        gtk::Desktop* desktop = shell_.desktop();
        return desktop != nullptr && desktop->screen().preflight_access();
    }
    bool request_access() override {
        gtk::Desktop* desktop = shell_.desktop();
        return desktop != nullptr && desktop->screen().request_access();
    }

private:
    gtk::GtkShell& shell_;
};

class ChosenFrontApp final : public FrontApp {
public:
    explicit ChosenFrontApp(gtk::GtkShell& shell) : shell_(shell) {}
    // With no desktop yet, no front process is known and activate does nothing.
    std::optional<std::int64_t> frontmost_pid() override {
        gtk::Desktop* desktop = shell_.desktop();
        return desktop != nullptr ? desktop->front_app().frontmost_pid() : std::nullopt;
    }
    void activate(std::int64_t pid) override {
        if (gtk::Desktop* desktop = shell_.desktop()) desktop->front_app().activate(pid);
    }

private:
    gtk::GtkShell& shell_;
};

class Backend final : public GtkPlatform {
public:
    // shell_ is declared before screen_ and front_app_, so it is built before they take a
    // reference to it.
    explicit Backend(GtkPlatformOptions options)
        : shell_(std::move(options.extra_pages)), screen_(shell_), front_app_(shell_) {}

    Platform platform() override { return Platform{shell_, keychain_, screen_, front_app_}; }

private:
    gtk::DesktopShell shell_;
    gtk::SecretKeychain keychain_;
    ChosenScreen screen_;
    ChosenFrontApp front_app_;
};

}  // namespace

std::unique_ptr<GtkPlatform> make_gtk_platform(GtkPlatformOptions options) {
    return std::make_unique<Backend>(std::move(options));
}

}  // namespace ruvo::platform
