#pragma once
// A key press that the main window reports while a shortcut is being changed.
#include <string>

#include "support/json_reader.h"

namespace ruvo {

struct Pressed {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;  // the Command key ("Super" in shortcut strings)
    std::string code;   // the key's code name, e.g. "KeyS"

    bool operator==(const Pressed&) const = default;
};

// The `pressed` argument of set_shortcut, from its parsed JSON value: an object
// (code required; a missing flag is false, a null one a type error; other
// members ignored; a member twice an error) or an array of exactly the five
// fields in order. The error's message is the inner text of the dispatcher's
// invalid-args rejection.
JsonResult<Pressed> read_pressed(const JsonValue& value);

}  // namespace ruvo
