/*
 * Flushes standard error itself, since _Exit skips exit handlers and need not flush streams.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace ruvo {

void stop_program(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace ruvo
