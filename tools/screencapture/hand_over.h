#pragma once
// The screenshot tool is three executables with one command line, side by
// side in one folder: screencapture (X11 stills, Xlib alone),
// screencapture-recorder (X11 recordings, Xlib and the encoder) and
// screencapture-desktop (GTK, the selection, Wayland). Each starts the next
// one in its own place for what it does not do itself.
// Replaces this process with the executable `name` beside this one, with the
// same command line (its name included: whoever looks for the tool among the
// processes still finds it). Returns only when that fails, with exit code 1.
int hand_over_to(const char* name, char** argv);
