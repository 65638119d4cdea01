#pragma once
// A Wayland connection of the tool's own to a wlroots compositor (sway,
// Hyprland, river, Wayfire, labwc) that offers the screencopy protocol: the
// outputs and where they lie on the desktop, and copies of their pictures
// into shared memory (an anonymous memfd, no file anywhere). Stills wait for
// one copy of each output; a recording follows one output, each copy after
// the first waiting for the output to change.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "options.h"
#include "support/result.h"

struct ScreencopyOutputInfo {
    std::string name;     // the compositor's name for it ("HEADLESS-1", "DP-2")
    LogicalRect logical;  // where it lies on the desktop, in logical points
};

class Screencopy {
public:
    // The connection, or null when there is no Wayland display or its
    // compositor offers no screencopy (then the desktop portal is the way); a
    // failure when the compositor offers it but the connection breaks.
    static ruvo::Result<std::unique_ptr<Screencopy>> connect();
    ~Screencopy();
    Screencopy(const Screencopy&) = delete;
    Screencopy& operator=(const Screencopy&) = delete;

    const std::vector<ScreencopyOutputInfo>& outputs() const { return infos_; }

    // One upright picture of each output, in the order of outputs(); the
    // pointer drawn in with `cursor`.
    ruvo::Result<std::vector<Image>> capture_all(bool cursor);

    // Follows output `index`: `on_frame` gets its first picture at once and
    // then one each time the output has changed, `on_failure` the reason when
    // the compositor stops giving pictures. The calls come from the default
    // GLib main context, which must be run; they stop with this object.
    void follow(std::size_t index, bool cursor, std::function<void(Image)> on_frame,
                std::function<void(const std::string&)> on_failure);
    // Ends the following: no more calls.
    void unfollow();

    struct State;

private:
    explicit Screencopy(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    std::vector<ScreencopyOutputInfo> infos_;
};
