// busy-screen WIDTH HEIGHT OUT.png: writes the busy desktop picture, to be
// shown on a virtual display for the screenshot and recording benchmarks.
#include <cstdio>
#include <cstdlib>

#include "busy_screen.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: busy-screen WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0 || !ruvo::bench::write_busy_screen_png(width, height, argv[3])) {
        std::fprintf(stderr, "busy-screen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
