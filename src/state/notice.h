#pragma once
#include <string>

namespace ruvo {

// The one current status message of the main window.
struct Notice {
    std::string kind;  // "info", "problem" or "permission"
    std::string text;

    bool operator==(const Notice&) const = default;
};

}  // namespace ruvo
