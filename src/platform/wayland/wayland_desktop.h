#pragma once
// What the program asks of a Wayland desktop besides windows. Wayland keeps
// each client to its own windows: nobody reads the screen or sees the other
// applications without the desktop's say.
#include <optional>

#include "platform/platform.h"

namespace ruvo::platform::gtk {

// A Wayland desktop asks no permission up front: its screenshot and screen
// cast portals ask the user while the capture tool runs, and a refusal comes
// back as the tool's cancel or failure. So access counts as there, and the
// capture goes on to the tool, which is where the desktop asks.
class WaylandScreen final : public Screen {
public:
    bool preflight_access() override { return true; }
    bool request_access() override { return true; }
};

// Wayland names no frontmost application to other clients and lets no client
// activate another: there is none to remember, and the compositor hands the
// focus back itself when the overlay goes.
class WaylandFrontApp final : public FrontApp {
public:
    std::optional<std::int64_t> frontmost_pid() override { return std::nullopt; }
    void activate(std::int64_t) override {}
};

}  // namespace ruvo::platform::gtk
