#pragma once
// The app handle: what every command, handler and thread reaches the program
// through. It lives from the start of the process to its end.
#include <memory>

#include "app/app_state.h"
#include "app/settings.h"
#include "platform/platform.h"

namespace ruvo {

struct App {
    App(platform::Platform p, Settings s) : platform(p), shell(p.shell), settings(std::move(s)) {}

    platform::Platform platform;
    platform::Shell& shell;
    Settings settings;
    // Created by setup, then never replaced.
    std::unique_ptr<AppState> state;
};

}  // namespace ruvo
