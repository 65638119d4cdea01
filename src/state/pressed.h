#pragma once
// A key press that the main window reports while a shortcut is being changed.
#include <string>

namespace ruvo {

struct Pressed {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;  // the Command key ("Super" in shortcut strings)
    std::string code;   // the key's code name, e.g. "KeyS"

    bool operator==(const Pressed&) const = default;
};

}  // namespace ruvo
