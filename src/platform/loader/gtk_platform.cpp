#include "platform/loader/gtk_platform.h"

#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/secret_keychain.h"
#include "platform/loader/session_kind.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_desktop.h"

namespace ruvo::platform {

namespace {

// The screen and front application of whichever session GTK opened.
class SessionScreen final : public Screen {
public:
    explicit SessionScreen(gtk::MainQueue& queue) : x11_(queue) {}
    bool preflight_access() override { return current().preflight_access(); }
    bool request_access() override { return current().request_access(); }

private:
    Screen& current() { return gtk::on_wayland() ? static_cast<Screen&>(wayland_) : x11_; }
    gtk::X11Screen x11_;
    gtk::WaylandScreen wayland_;
};

class SessionFrontApp final : public FrontApp {
public:
    explicit SessionFrontApp(gtk::MainQueue& queue) : x11_(queue) {}
    std::optional<std::int64_t> frontmost_pid() override { return current().frontmost_pid(); }
    void activate(std::int64_t pid) override { current().activate(pid); }

private:
    FrontApp& current() { return gtk::on_wayland() ? static_cast<FrontApp&>(wayland_) : x11_; }
    gtk::X11FrontApp x11_;
    gtk::WaylandFrontApp wayland_;
};

class Desktop final : public GtkPlatform {
public:
    explicit Desktop(GtkPlatformOptions options)
        : shell_(std::move(options.extra_pages)), screen_(shell_.queue()), front_app_(shell_.queue()) {}

    Platform platform() override { return Platform{shell_, keychain_, screen_, front_app_}; }

private:
    gtk::GtkShell shell_;
    gtk::SecretKeychain keychain_;
    SessionScreen screen_;
    SessionFrontApp front_app_;
};

}  // namespace

std::unique_ptr<GtkPlatform> make_gtk_platform(GtkPlatformOptions options) {
    return std::make_unique<Desktop>(std::move(options));
}

}  // namespace ruvo::platform
