#pragma once
#include <string>

namespace ruvo {

// A broken start or a broken invariant: the message goes to standard error and
// the process ends with code 101 at once.
[[noreturn]] void stop_program(const std::string& message);

}  // namespace ruvo
