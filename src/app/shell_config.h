#pragma once
// The fixed configuration the shell is built from: identity and the window
// that opens at start. Nothing in it is read from disk.
#include <string>

#include "platform/platform.h"
#include "support/result.h"

namespace ruvo {

inline constexpr const char* PRODUCT_NAME = "Davodo Ruvo";
inline constexpr const char* VERSION = "0.1.0";
inline constexpr const char* IDENTIFIER = "app.ruvo.screenruvo";
inline constexpr const char* DESCRIPTION = "Davodo Ruvo \u2013 capture your screen and share it with a link";
inline constexpr const char* SHORT_NAME = "screen-ruvo";
inline constexpr const char* MAIN_WINDOW = "main";

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::string short_name;
    platform::WindowOptions main_window;
};

ShellConfig make_shell_config();

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it. Fails only when that thread cannot be started.
Result<ShellConfig> build_shell_config_on_large_stack();

}  // namespace ruvo
